#pragma once
#include <cstdint>

// The matcher's letters: a-z and A-Z only; bytes 0x80..0xFF are never
// letters. A letter's two cases meet in its lower case.
inline bool IsLetter(uint8_t byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// A letter in lower case; any other byte as it is.
inline uint8_t LowerCase(uint8_t byte)
{
    return IsLetter(byte) ? uint8_t(byte | 0x20) : byte;
}
