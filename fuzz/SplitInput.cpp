/*
 * Splits a buffer at its first LF into two separately allocated copies, with the LF in neither.
 */
#include "fuzz/SplitInput.h"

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

void SplitAtFirstLineFeed(const uint8_t* data, size_t size, OwnedBytes& first, OwnedBytes& second)
{
    const void* lineFeed = size > 0 ? memchr(data, '\n', size) : nullptr;
    const size_t firstLength = lineFeed ? size_t(static_cast<const uint8_t*>(lineFeed) - data) : size;
    first = CopyBytes(data, firstLength);
    // For "ab\ncd", firstLength is 2 and rest is 3, leaving "cd" for the second copy.
    const size_t rest = lineFeed ? firstLength + 1 : size;
    second = CopyBytes(data + rest, size - rest);
}
