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

// A fuzz input read as two texts: the bytes before its first LF (a pattern,
// which a prompt never lets hold an LF) and everything after that LF. Without
// an LF the whole input is the first text and the second is empty.
void SplitAtFirstLineFeed(const uint8_t* data, size_t size, OwnedBytes& first, OwnedBytes& second);
