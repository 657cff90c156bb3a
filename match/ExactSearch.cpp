#include "match/ExactSearch.h"

#include <algorithm>
#include <cstring>

#include "counters/RunCounters.h"
#include "match/WindowSearch.h"

namespace {

bool WindowMatches(const uint8_t* window, const uint8_t* pattern, uint32_t m)
{
    return std::memcmp(window, pattern, m) == 0;
}

// Horspool: shift by the text byte under the window's last position.
void BuildHorspoolTable(int32_t* table, const uint8_t* pattern, uint32_t m)
{
    for (int c = 0; c < 256; ++c)
        table[c] = int32_t(m);
    for (uint32_t j = 0; j + 1 < m; ++j)
        table[pattern[j]] = int32_t(m - 1 - j);
}

// Quick Search: shift by the text byte just after the window. Smith's second
// table is the same one.
void BuildQuickTable(int32_t* table, const uint8_t* pattern, uint32_t m)
{
    for (int c = 0; c < 256; ++c)
        table[c] = int32_t(m + 1);
    for (uint32_t j = 0; j < m; ++j)
        table[pattern[j]] = int32_t(m - j);
}

int32_t BruteForceLoop(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    for (uint32_t i = 0; i <= n - m; ++i) {
        if (WindowMatches(text + i, pattern, m))
            return int32_t(i);
    }
    return -1;
}

int32_t QuickLoop(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, const int32_t* quick)
{
    const uint32_t last = n - m;
    uint32_t i = 0;
    for (;;) {
        if (WindowMatches(text + i, pattern, m))
            return int32_t(i);
        if (i == last)
            return -1;
        i += uint32_t(quick[text[i + m]]);
        if (i > last)
            return -1;
    }
}

int32_t SmithLoop(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, const int32_t* horspool,
                  const int32_t* quick)
{
    const uint32_t last = n - m;
    uint32_t i = 0;
    for (;;) {
        if (WindowMatches(text + i, pattern, m))
            return int32_t(i);
        if (i == last)
            return -1;
        const int32_t byLast = horspool[text[i + m - 1]];
        const int32_t byNext = quick[text[i + m]];
        i += uint32_t(byLast > byNext ? byLast : byNext);
        if (i > last)
            return -1;
    }
}

int32_t HorspoolLoop(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, const int32_t* horspool)
{
    const uint8_t lastByte = pattern[m - 1];
    const uint32_t last = n - m;
    for (uint32_t i = 0; i <= last;) {
        const uint8_t y = text[i + m - 1];
        if (y == lastByte && WindowMatches(text + i, pattern, m - 1))
            return int32_t(i);
        i += uint32_t(horspool[y]);
    }
    return -1;
}

}  // namespace

int32_t FindBruteForce(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    return BruteForceLoop(text, pattern, n, m);
}

int32_t FindQuickBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    int32_t quick[256];
    BuildQuickTable(quick, pattern, m);
    return QuickLoop(text, pattern, n, m, quick);
}

int32_t FindSmithBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    int32_t horspool[256];
    int32_t quick[256];
    BuildHorspoolTable(horspool, pattern, m);
    BuildQuickTable(quick, pattern, m);
    return SmithLoop(text, pattern, n, m, horspool, quick);
}

int32_t FindHorspoolBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    int32_t horspool[256];
    BuildHorspoolTable(horspool, pattern, m);
    return HorspoolLoop(text, pattern, n, m, horspool);
}

// Karp-Rabin with the fingerprint first byte * 256 + last byte: the window
// kernel compares the fingerprints of 16 or 32 windows at once, and a window
// in full only where they agree.
int32_t FindKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    return FirstExactWindow(text, pattern, n, m, 0);
}

void PreparePattern(PreparedPattern& prepared, const uint8_t* pattern, uint32_t m, SearchAlgorithmId algorithm)
{
    prepared.bytes = pattern;
    prepared.length = m;
    switch (algorithm) {
    case SearchAlgorithmId::BruteForce:
    case SearchAlgorithmId::QuickBoyerMoore:
    case SearchAlgorithmId::SmithBoyerMoore:
    case SearchAlgorithmId::KarpRabinVont: prepared.algorithm = algorithm; break;
    default: prepared.algorithm = SearchAlgorithmId::HorspoolBoyerMoore; break;
    }
    if (m == 0)
        return;
    BuildHorspoolTable(prepared.shift, pattern, m);
    BuildQuickTable(prepared.quickShift, pattern, m);
}

int32_t FindPrepared(const PreparedPattern& prepared, const uint8_t* text, uint32_t n)
{
    const uint8_t* pattern = prepared.bytes;
    const uint32_t m = prepared.length;
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    // The line scanner asks here for NestedPattern2 and 3, in lines that hold
    // NestedPattern1. Comparing the first and last bytes of 32 windows at once
    // rules most of them out before the chosen algorithm walks the line; the
    // answer is unchanged.
    if (prepared.algorithm != SearchAlgorithmId::KarpRabinVont && FirstExactWindow(text, pattern, n, m, 0) < 0) {
        return -1;
    }
    switch (prepared.algorithm) {
    case SearchAlgorithmId::BruteForce: return BruteForceLoop(text, pattern, n, m);
    case SearchAlgorithmId::QuickBoyerMoore: return QuickLoop(text, pattern, n, m, prepared.quickShift);
    case SearchAlgorithmId::SmithBoyerMoore: return SmithLoop(text, pattern, n, m, prepared.shift, prepared.quickShift);
    case SearchAlgorithmId::KarpRabinVont: return FirstExactWindow(text, pattern, n, m, 0);
    default: return HorspoolLoop(text, pattern, n, m, prepared.shift);
    }
}

// One question, one pattern: prepared for it, so that one switch chooses the
// algorithm for both ways of asking.
int32_t FindExact(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, SearchAlgorithmId algorithm)
{
    PreparedPattern prepared;
    PreparePattern(prepared, pattern, m, algorithm);
    return FindPrepared(prepared, text, n);
}

// Horspool's walk and the fingerprint compare both count every window whose
// bytes all equal the pattern's, and so does the window kernel, 64 windows
// at a time: over text in cache it outruns any walk of shifts, which looks at
// one window a step. Each statistics pass still makes its own count.
// (BM_CountHeavySetInStretches, the twelve patterns over 64 MiB in 256 KiB
// stretches: the Horspool pass 102 ms by twelve walks side by side behind a
// filter of 64-window blocks, the fingerprint pass 48 ms by a mask of three
// bytes for every 32 windows; each 30 ms with steps of 64 windows from the
// text's start, 25 ms with steps over whole 64-byte lines.)
uint32_t Occurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, uint64_t* marks)
{
    if (m == 0 || m > n) {
        if (marks != nullptr)
            std::fill_n(marks, size_t(n) / 64 + 1, uint64_t(0));
        return 0;
    }
    return CountExactWindows(text, pattern, n, m, marks);
}

uint32_t CountHorspoolBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m,
                                 ScanCounts& counters)
{
    counters.horspoolChunkCalls += 1;
    return Occurrences(text, pattern, n, m);
}

uint32_t CountKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, ScanCounts& counters)
{
    counters.karpRabinChunkCalls += 1;
    return Occurrences(text, pattern, n, m);
}
