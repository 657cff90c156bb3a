#include "match/ExactSearch.h"

#include <cstring>

#include "counters/RunCounters.h"
#include "match/SideBySideWalks.h"
#include "match/Unroll.h"
#include "match/WindowSearch.h"

namespace {

bool WindowMatches(const uint8_t* window, const uint8_t* pattern, uint32_t m)
{
    return std::memcmp(window, pattern, m) == 0;
}

// Horspool: shift by the text byte under the window's last position.
void BuildHorspoolTable(int32_t* table, const uint8_t* pattern, uint32_t m)
{
    for (int c = 0; c < 256; ++c) table[c] = int32_t(m);
    for (uint32_t j = 0; j + 1 < m; ++j) table[pattern[j]] = int32_t(m - 1 - j);
}

// Quick Search: shift by the text byte just after the window. Smith's second
// table is the same one.
void BuildQuickTable(int32_t* table, const uint8_t* pattern, uint32_t m)
{
    for (int c = 0; c < 256; ++c) table[c] = int32_t(m + 1);
    for (uint32_t j = 0; j < m; ++j) table[pattern[j]] = int32_t(m - j);
}

int32_t BruteForceLoop(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    for (uint32_t i = 0; i <= n - m; ++i) {
        if (WindowMatches(text + i, pattern, m)) return int32_t(i);
    }
    return -1;
}

int32_t QuickLoop(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, const int32_t* quick)
{
    const uint32_t last = n - m;
    uint32_t i = 0;
    for (;;) {
        if (WindowMatches(text + i, pattern, m)) return int32_t(i);
        if (i == last) return -1;
        i += uint32_t(quick[text[i + m]]);
        if (i > last) return -1;
    }
}

int32_t SmithLoop(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, const int32_t* horspool,
                  const int32_t* quick)
{
    const uint32_t last = n - m;
    uint32_t i = 0;
    for (;;) {
        if (WindowMatches(text + i, pattern, m)) return int32_t(i);
        if (i == last) return -1;
        const int32_t byLast = horspool[text[i + m - 1]];
        const int32_t byNext = quick[text[i + m]];
        i += uint32_t(byLast > byNext ? byLast : byNext);
        if (i > last) return -1;
    }
}

int32_t HorspoolLoop(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, const int32_t* horspool)
{
    const uint8_t lastByte = pattern[m - 1];
    const uint32_t last = n - m;
    for (uint32_t i = 0; i <= last;) {
        const uint8_t y = text[i + m - 1];
        if (y == lastByte && WindowMatches(text + i, pattern, m - 1)) return int32_t(i);
        i += uint32_t(horspool[y]);
    }
    return -1;
}


}  // namespace

int32_t FindBruteForce(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0) return 0;
    if (m > n) return -1;
    return BruteForceLoop(text, pattern, n, m);
}

int32_t FindQuickBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0) return 0;
    if (m > n) return -1;
    int32_t quick[256];
    BuildQuickTable(quick, pattern, m);
    return QuickLoop(text, pattern, n, m, quick);
}

int32_t FindSmithBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0) return 0;
    if (m > n) return -1;
    int32_t horspool[256];
    int32_t quick[256];
    BuildHorspoolTable(horspool, pattern, m);
    BuildQuickTable(quick, pattern, m);
    return SmithLoop(text, pattern, n, m, horspool, quick);
}

int32_t FindHorspoolBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0) return 0;
    if (m > n) return -1;
    int32_t horspool[256];
    BuildHorspoolTable(horspool, pattern, m);
    return HorspoolLoop(text, pattern, n, m, horspool);
}

// Karp-Rabin with the fingerprint first byte * 256 + last byte: the window
// kernel compares the fingerprints of 16 or 32 windows at once, and a window
// in full only where they agree.
int32_t FindKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0) return 0;
    if (m > n) return -1;
    return FirstExactWindow(text, pattern, n, m, 0);
}

void PreparePattern(PreparedPattern& prepared, const uint8_t* pattern, uint32_t m)
{
    prepared.bytes = pattern;
    prepared.length = m;
    switch (SearchAlgorithm) {
    case SearchAlgorithmId::BruteForce:
    case SearchAlgorithmId::QuickBoyerMoore:
    case SearchAlgorithmId::SmithBoyerMoore:
    case SearchAlgorithmId::KarpRabinVont: prepared.algorithm = SearchAlgorithm; break;
    default: prepared.algorithm = SearchAlgorithmId::HorspoolBoyerMoore; break;
    }
    if (m == 0) return;
    BuildHorspoolTable(prepared.shift, pattern, m);
    BuildQuickTable(prepared.quickShift, pattern, m);
}

int32_t FindPrepared(const PreparedPattern& prepared, const uint8_t* text, uint32_t n)
{
    const uint8_t* pattern = prepared.bytes;
    const uint32_t m = prepared.length;
    if (m == 0) return 0;
    if (m > n) return -1;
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
int32_t FindExact(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    PreparedPattern prepared;
    PreparePattern(prepared, pattern, m);
    return FindPrepared(prepared, text, n);
}


namespace {

constexpr uint32_t countingWalks = 12;
// Shift steps each walk takes between two looks at whether it stopped.
constexpr uint32_t skipSteps = 8;

// The Horspool count's walk, tuned: twelve walks side by side, each over a
// twelfth of the windows and held in a register as a pointer, each taking its
// shifts from a byte-wide table in which the pattern's last byte shifts by 0,
// so that a walk stops by itself at a window whose last byte agrees (the skip
// loop, unrolled); only then are its window's other bytes compared and the
// walk sent on with that byte's real shift. The windows visited are exactly
// those of the plain Horspool walk. Patterns over 255 bytes take a wider table.
// (BM_CountHeavySet, 64 MiB: the heavy set's twelve patterns 221 ms.)
template <typename Shift, bool bothEnds>
uint32_t CountHorspoolWalks(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    Shift skip[256];
    for (int c = 0; c < 256; ++c) skip[c] = Shift(m);
    for (uint32_t j = 0; j + 1 < m; ++j) skip[pattern[j]] = Shift(m - 1 - j);
    const uint32_t lastShift = skip[pattern[m - 1]];
    skip[pattern[m - 1]] = 0;
    const HorspoolWindow matches{text, pattern, m};
    const uint8_t first = pattern[0];
    const uint8_t* const lastBytes = text + m - 1;
    const uint32_t windows = n - m + 1;
    const uint32_t lastWindow = n - m;

    uint32_t at[countingWalks];
    uint32_t end[countingWalks];
    for (uint32_t k = 0; k < countingWalks; ++k) {
        at[k] = uint32_t(uint64_t(windows) * k / countingWalks);
        end[k] = uint32_t(uint64_t(windows) * (k + 1) / countingWalks);
    }
    uint32_t count = 0;
    // A round moves a walk by at most skipSteps shifts and the real shift
    // after a stop, each at most m: rounds in which no walk reaches the end
    // of its part.
    const uint64_t roundReach = uint64_t(skipSteps + 1) * m;
    for (;;) {
        uint64_t rounds = ~uint64_t(0);
        for (uint32_t k = 0; k < countingWalks; ++k) {
            const uint32_t room = end[k] - at[k];
            const uint64_t fit = room > 1 ? (room - 1) / roundReach : 0;
            rounds = fit < rounds ? fit : rounds;
        }
        if (rounds == 0) break;
        // Each walk as a pointer to its window's last byte, in a register.
        const uint8_t* q[countingWalks];
        UNROLL_LOOP(12)
        for (uint32_t k = 0; k < countingWalks; ++k) q[k] = lastBytes + at[k];
        for (uint64_t r = 0; r < rounds; ++r) {
            uint32_t step[countingWalks];
            UNROLL_LOOP(8)
            for (uint32_t s = 0; s < skipSteps; ++s) {
                UNROLL_LOOP(12)
                for (uint32_t k = 0; k < countingWalks; ++k) {
                    step[k] = skip[*q[k]];
                    q[k] += step[k];
                }
            }
            // A walk whose last step was 0 stands at a window whose last
            // byte agrees: compared, counted and sent on, without a branch
            // for the walks that go on (a stop is too frequent to guess).
            UNROLL_LOOP(12)
            for (uint32_t k = 0; k < countingWalks; ++k) {
                const uint32_t stopped = step[k] == 0;
                const uint8_t* window = q[k] - (m - 1);
                const uint32_t ends = stopped & (*window == first);
                if constexpr (bothEnds)
                    count += ends;
                else
                    count += ends && std::memcmp(window + 1, pattern + 1, m - 2) == 0;
                q[k] += lastShift & -stopped;
            }
        }
        UNROLL_LOOP(12)
        for (uint32_t k = 0; k < countingWalks; ++k) at[k] = uint32_t(q[k] - lastBytes);
    }
    // The last stretch of each part, a shift at a time.
    for (uint32_t k = 0; k < countingWalks; ++k) {
        while (at[k] < end[k]) {
            const uint32_t i = at[k];
            count += matches(i);
            const uint32_t shift = skip[lastBytes[i]];
            at[k] = i == lastWindow ? end[k] : i + (shift != 0 ? shift : lastShift);
        }
    }
    return count;
}

// A one-byte pattern shifts by 1 from every window but its own byte's, so the
// walk visits every window and its positions are known ahead: the shifts of
// eight windows are looked up at once instead of one after another.
uint32_t CountHorspoolEveryWindow(const uint8_t* text, const uint8_t* pattern, uint32_t n)
{
    uint8_t skip[256];
    for (int c = 0; c < 256; ++c) skip[c] = 1;
    skip[pattern[0]] = 0;
    uint32_t count = 0;
    uint32_t i = 0;
    for (; n - i >= 8; i += 8) {
        uint32_t stops = 0;
        UNROLL_LOOP(8)
        for (uint32_t j = 0; j < 8; ++j) stops += skip[text[i + j]] == 0;
        count += stops;
    }
    for (; i < n; ++i) count += skip[text[i]] == 0;
    return count;
}

}  // namespace

uint32_t HorspoolOccurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0 || m > n) return 0;
    if (m == 1) return CountHorspoolEveryWindow(text, pattern, n);
    if (m <= 2) return CountHorspoolWalks<uint8_t, true>(text, pattern, n, m);
    if (m <= 255) return CountHorspoolWalks<uint8_t, false>(text, pattern, n, m);
    return CountHorspoolWalks<uint32_t, false>(text, pattern, n, m);
}

uint32_t FingerprintOccurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0 || m > n) return 0;
    return CountExactWindows(text, pattern, n, m);
}

uint32_t CountHorspoolBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m,
                                 RunCountersRecord& counters)
{
    counters.horspoolChunkCalls += 1;
    return HorspoolOccurrences(text, pattern, n, m);
}

uint32_t CountKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m,
                            RunCountersRecord& counters)
{
    counters.karpRabinChunkCalls += 1;
    return FingerprintOccurrences(text, pattern, n, m);
}

