#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Bytes in a heap block of exactly their length, so that AddressSanitizer
// reports a read one byte before or after them.
struct OwnedBytes {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length = 0;
};

OwnedBytes CopyBytes(const uint8_t* data, size_t size);

// A fuzz input read from the front: the target's parameters are taken from
// it by name, and what is left is the data under test.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // One of `choices` values, from the first byte, which is taken off; 0 when
    // nothing is left.
    uint32_t TakeChoice(uint32_t choices);
    // One of `choices` values from the length of what is left, taking nothing:
    // for data such as a container that must reach the target whole.
    uint32_t ChoiceFromLength(uint32_t choices) const { return uint32_t(size_ % choices); }
    // The bytes before the next LF (a pattern, which a prompt never lets hold
    // an LF), the LF taken too; everything left when there is no LF.
    OwnedBytes TakeLine();
    // Everything left.
    OwnedBytes TakeRest();

private:
    const uint8_t* data_;
    size_t size_;
};
