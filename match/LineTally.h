#pragma once
#include <cstdint>

// Lines counted in bulk: the scanners use it for the lines that need no test
// of their own, which only add to the counters.
struct LineTally {
    uint64_t lines = 0;  // lines counted
    uint64_t shortLines = 0;  // of them, lines of at most 960 bytes
    uint64_t shortBytes = 0;  // their bytes, LFs not included
};

constexpr uint32_t longestTestedLine = 960;
