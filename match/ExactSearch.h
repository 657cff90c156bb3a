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

// Number of occurrences, overlapping ones included: every window of m bytes
// that equals the pattern, by the window kernel (WindowSearch.h). Each
// statistics pass makes a count of its own: CountHorspoolBoyerMoore and
// CountKarpRabinVont first add 1 to counters.horspoolChunkCalls or
// counters.karpRabinChunkCalls; a whole-text pass cut into stretches calls
// Occurrences for each stretch and counts its calls once. With marks, the
// occurrences are also marked there, a bit each (CountExactWindows,
// WindowSearch.h: n / 64 + 1 words written).
uint32_t CountHorspoolBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m,
                                 ScanCounts& counters);
uint32_t CountKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, ScanCounts& counters);
uint32_t Occurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, uint64_t* marks = nullptr);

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
