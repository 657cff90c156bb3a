/*
 * Each Take call moves the front of the input past what it consumed, so the order of the calls
 * decides which bytes each one gets. Lines and the rest come back as copies that outlive the
 * input.
 */
#include "fuzz/FuzzInput.h"

#include <cstring>

OwnedBytes CopyBytes(const uint8_t* data, size_t size)
{
    OwnedBytes copy;
    copy.bytes.reset(new uint8_t[size]);
    copy.length = uint32_t(size);
    if (size > 0)
        memcpy(copy.bytes.get(), data, size);
    return copy;
}

uint32_t FuzzInput::TakeChoice(uint32_t choices)
{
    if (size_ == 0)
        return 0;
    const uint32_t choice = data_[0] % choices;
    ++data_;
    --size_;
    return choice;
}

OwnedBytes FuzzInput::TakeLine()
{
    const void* lineFeed = size_ > 0 ? memchr(data_, '\n', size_) : nullptr;
    const size_t length = lineFeed ? size_t(static_cast<const uint8_t*>(lineFeed) - data_) : size_;
    OwnedBytes line = CopyBytes(data_, length);
    // For "ab\ncd" the line has 2 bytes but 3 are taken, which leaves "cd".
    const size_t taken = lineFeed ? length + 1 : length;
    data_ += taken;
    size_ -= taken;
    return line;
}

OwnedBytes FuzzInput::TakeRest()
{
    OwnedBytes rest = CopyBytes(data_, size_);
    data_ += size_;
    size_ = 0;
    return rest;
}
