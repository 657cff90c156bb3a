#pragma once
#include <cstdint>

// Lines counted in bulk: the scanners use it for the stretches between lines
// that need a test of their own, where every line only adds to the counters.
struct LineTally {
    uint64_t lines = 0;  // lines counted
    uint64_t shortLines = 0;  // of them, lines of at most 960 bytes
    uint64_t shortBytes = 0;  // their bytes, LFs not included
};

constexpr uint32_t longestTestedLine = 960;

// Adds to tally every line that ends at an LF in text[lineStart..to-1], where
// lineStart is the start of a line, and returns the start of the line after
// the last of them (lineStart itself when there is none). Reads no byte at or
// past n (to <= n).
uint32_t TallyLines(const uint8_t* text, uint32_t n, uint32_t lineStart, uint32_t to, LineTally& tally);
