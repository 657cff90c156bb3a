#pragma once
#include <cstdint>

#include "counters/RunCounters.h"
#include "match/SearchAlgorithm.h"

// Plain, case-sensitive substring searches over bytes; every byte value,
// NUL and 0x80..0xFF included, is an ordinary byte. Arguments come in the
// order text, pattern, text length n, pattern length m. No search reads text
// bytes outside 0..n-1 or pattern bytes outside 0..m-1. Callers search for
// patterns of at least one byte; an empty pattern is found at offset 0 and
// counted 0 times.

// Offset of the first occurrence, or -1. All five give the same answer.
int32_t FindBruteForce(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m);
int32_t FindQuickBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m);
int32_t FindSmithBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m);
int32_t FindHorspoolBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m);
int32_t FindKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m);

// The search that `algorithm` names (Horspool for any unknown value).
int32_t FindExact(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, SearchAlgorithmId algorithm);

// Number of occurrences, overlapping ones included. Each call first adds 1 to
// counters.horspoolChunkCalls or counters.karpRabinChunkCalls. The Horspool
// count walks the text with its shift table (from each run of 64-window
// blocks that may hold an occurrence, and through stretches dense with them
// by twelve walks side by side, a walk that finishes taking half of the
// largest part left); the Karp-Rabin count compares the two-byte
// fingerprint of every window (and, from three bytes on, its second byte),
// 16 or 32 at a time (the window kernel).
uint32_t CountHorspoolBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m,
                                 ScanCounts& counters);
uint32_t CountKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, ScanCounts& counters);
// The same two counts without a calls counter, for a whole-text pass that
// is cut into stretches.
uint32_t HorspoolOccurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m);
uint32_t FingerprintOccurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m);

// A pattern made ready once for many searches with one algorithm, which it
// keeps: the line scanners look for the same nested pattern in every line,
// so its shift tables are built once. FindPrepared answers exactly as
// FindExact with that algorithm. The pattern bytes are not copied and must
// stay in place while the prepared form is used.
struct PreparedPattern {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    SearchAlgorithmId algorithm = SearchAlgorithmId::HorspoolBoyerMoore;
    int32_t shift[256];  // Horspool's table (also Smith's first)
    int32_t quickShift[256];  // Quick Search's table (also Smith's second)
};

void PreparePattern(PreparedPattern& prepared, const uint8_t* pattern, uint32_t m, SearchAlgorithmId algorithm);
int32_t FindPrepared(const PreparedPattern& prepared, const uint8_t* text, uint32_t n);
