#pragma once
#include <cstdint>
#include <vector>

// The line scanners' answers worked out the plain way: the line walk step by
// step, each line of at most 960 bytes tested for the nested patterns (a
// brute-force search), the wildcard pattern and the excluded '<' and '>'.

struct ScanPatterns {
    const char* master;  // "" when there is none
    const char* main;
    const char* nested[3];  // "" when absent
};

struct ScannedLine {
    const uint8_t* line;
    uint32_t length;
};

struct ExpectedScan {
    uint64_t lines = 0;  // lines the walk visits
    uint32_t masterHits = 0;
    std::vector<ScannedLine> hits;  // the group's hits, in line order
    int64_t exactSearchCalls = 0;
    int64_t occurrences = 0;  // of the nested patterns in the whole text
};

ExpectedScan ReferenceScan(const ScanPatterns& patterns, const uint8_t* text, uint32_t n);
