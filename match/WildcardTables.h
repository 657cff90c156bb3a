#pragma once
#include <cstdint>

// The wildcard matcher proper (WildcardTables.cpp): tables built once per
// pattern, then any number of lines matched against them. It answers exactly
// as a backtracking matcher that tries every way a '*' or '@' can take bytes,
// without ever backtracking.

constexpr int32_t maxTablePositions = 1024;  // pattern length + 1
constexpr int32_t maxTableWords = maxTablePositions / 64;

// The matcher's tables for patterns of fewer than maxTablePositions bytes.
// It carries the set of pattern positions that the line bytes read so far
// can reach, one bit per position (bit P: the whole pattern used), and moves
// it on by one line byte at a time.
struct WildcardTables {
    int32_t length = -1;  // pattern length P; -1 before the first pattern
    int32_t words = 0;  // 64-bit words that hold positions 0..P
    uint8_t bytes[maxTablePositions];  // the pattern bytes the tables were built from
    uint64_t step[256 * maxTableWords];  // per line byte: positions whose byte consumes it
    uint64_t star[maxTableWords];  // positions holding '*' (they stay on any byte)
    uint64_t inner[maxTableWords];  // positions holding '*' or '@' (they also pass on for free)
    uint64_t tops[maxTableWords];  // first position after each run of '*' and '@'
    uint64_t settled[maxTableWords];  // positions from which a trailing '*' completes any line
    uint64_t start = 0;  // set before the first line byte (single-word patterns)
    bool leadingStar = false;  // pattern starts with '*': the start set returns on most bytes
    int32_t soleMover = -1;  // the one line byte that leaves the start set, if only one does
    bool moves[256];  // line bytes that leave the start set
    // Patterns made of stars and a core of bytes that each take one line byte
    // need no position set: "*core*" asks whether some run of the line fits
    // the core, "core*" and "*core" whether its first or last bytes do.
    int32_t coreForm = 0;  // coreAnywhere, coreAtStart, coreAtEnd; 0: none
    int32_t coreStart = 0;  // pattern position of the core's first byte
    int32_t coreLength = 0;  // at most 64
    uint64_t core[256];  // per line byte: core positions that take it
};

constexpr int32_t coreAnywhere = 1;  // "*core*"
constexpr int32_t coreAtStart = 2;  // "core*"
constexpr int32_t coreAtEnd = 3;  // "*core"

// The tables of a pattern of fewer than maxTablePositions bytes.
void BuildWildcardTables(WildcardTables& tables, const uint8_t* pattern, int32_t length);

// 1 if the tables' pattern matches the whole line, else 0.
uint16_t MatchWildcardTables(const WildcardTables& tables, const uint8_t* line, int32_t lineLength);

// The same for a pattern of maxTablePositions bytes or more, without tables.
uint16_t MatchLongWildcard(const uint8_t* pattern, int32_t patternLength, const uint8_t* line, int32_t lineLength);
