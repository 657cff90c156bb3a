#include "match/ExactSearch.h"

#include <immintrin.h>

#include <cstring>

#include "counters/RunCounters.h"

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

// Karp-Rabin with the fingerprint first byte * 256 + last byte: a window is
// compared in full only when both its first and its last byte agree with the
// pattern's. The fingerprints of 16 or 32 neighbouring windows are compared at
// once; every window is still looked at in order, so the first match and the
// number of matches are those of the one-window-at-a-time loop.
struct FingerprintResult {
    uint32_t count;
    int32_t first;
};

// The bytes between a candidate's first and last, which agree already. Most
// candidates differ at the second byte, so that one is compared before the call.
bool InnerBytesMatch(const uint8_t* window, const uint8_t* pattern, uint32_t m)
{
    return m <= 2 || (window[1] == pattern[1] && WindowMatches(window + 2, pattern + 2, m - 3));
}

template <bool stopAtFirst>
bool TakeCandidates(uint32_t mask, uint32_t base, const uint8_t* text, const uint8_t* pattern, uint32_t m,
                    FingerprintResult& result)
{
    // Up to two bytes, the fingerprint is the whole window.
    if (!stopAtFirst && m <= 2) {
        result.count += uint32_t(__builtin_popcount(mask));
        return false;
    }
    while (mask != 0) {
        const uint32_t i = base + uint32_t(__builtin_ctz(mask));
        mask &= mask - 1;
        if (InnerBytesMatch(text + i, pattern, m)) {
            if (stopAtFirst) {
                result.first = int32_t(i);
                return true;
            }
            ++result.count;
        }
    }
    return false;
}

template <bool stopAtFirst>
uint32_t FingerprintSse2(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, uint32_t from,
                         FingerprintResult& result)
{
    // Windows i..i+15 are taken together while their last bytes lie inside the text.
    const uint32_t windows = n - m + 1;
    const __m128i first = _mm_set1_epi8(char(pattern[0]));
    const __m128i lastByte = _mm_set1_epi8(char(pattern[m - 1]));
    uint32_t i = from;
    for (; i + 16 <= windows; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte));
        const uint32_t mask = uint32_t(_mm_movemask_epi8(both));
        if (mask != 0 && TakeCandidates<stopAtFirst>(mask, i, text, pattern, m, result)) return i;
    }
    return i;
}

template <bool stopAtFirst>
__attribute__((target("avx2"))) uint32_t FingerprintAvx2(const uint8_t* text, const uint8_t* pattern, uint32_t n,
                                                          uint32_t m, FingerprintResult& result)
{
    const uint32_t windows = n - m + 1;
    const __m256i first = _mm256_set1_epi8(char(pattern[0]));
    const __m256i lastByte = _mm256_set1_epi8(char(pattern[m - 1]));
    uint32_t i = 0;
    for (; i + 32 <= windows; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + m - 1));
        const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, lastByte));
        const uint32_t mask = uint32_t(_mm256_movemask_epi8(both));
        if (mask != 0 && TakeCandidates<stopAtFirst>(mask, i, text, pattern, m, result)) return i;
    }
    return i;
}

const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

template <bool stopAtFirst>
FingerprintResult FingerprintScan(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    FingerprintResult result{0, -1};
    const uint32_t windows = n - m + 1;
    uint32_t i = hasAvx2 ? FingerprintAvx2<stopAtFirst>(text, pattern, n, m, result) : 0;
    if (stopAtFirst && result.first >= 0) return result;
    i = FingerprintSse2<stopAtFirst>(text, pattern, n, m, i, result);
    if (stopAtFirst && result.first >= 0) return result;
    if (i == windows) return result;
    if (windows >= 16) {
        // Fewer than 16 windows are left: the last 16 windows in one compare,
        // leaving out those already seen, so short lines need no byte loop.
        const uint32_t base = windows - 16;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + base));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + base + m - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(char(pattern[0]))),
                                           _mm_cmpeq_epi8(b, _mm_set1_epi8(char(pattern[m - 1]))));
        uint32_t mask = uint32_t(_mm_movemask_epi8(both));
        if (i > base) mask &= ~((uint32_t(1) << (i - base)) - 1);
        TakeCandidates<stopAtFirst>(mask, base, text, pattern, m, result);
        return result;
    }
    const uint8_t firstByte = pattern[0];
    const uint8_t lastByte = pattern[m - 1];
    for (uint32_t k = i; k < windows; ++k) {
        if (text[k] == firstByte && text[k + m - 1] == lastByte &&
            (m <= 2 || WindowMatches(text + k + 1, pattern + 1, m - 2))) {
            if (stopAtFirst) {
                result.first = int32_t(k);
                return result;
            }
            ++result.count;
        }
    }
    return result;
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

int32_t FindKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0) return 0;
    if (m > n) return -1;
    return FingerprintScan<true>(text, pattern, n, m).first;
}

int32_t FindExact(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    switch (SearchAlgorithm) {
    case SearchAlgorithmId::BruteForce: return FindBruteForce(text, pattern, n, m);
    case SearchAlgorithmId::QuickBoyerMoore: return FindQuickBoyerMoore(text, pattern, n, m);
    case SearchAlgorithmId::SmithBoyerMoore: return FindSmithBoyerMoore(text, pattern, n, m);
    case SearchAlgorithmId::KarpRabinVont: return FindKarpRabinVont(text, pattern, n, m);
    default: return FindHorspoolBoyerMoore(text, pattern, n, m);
    }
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
    // answer is unchanged. (Measured when every nested pattern was looked for
    // line by line, BM_ScanPatternGroup "zq": 0.39 to 0.84 GB/s.)
    if (prepared.algorithm != SearchAlgorithmId::KarpRabinVont && FingerprintScan<true>(text, pattern, n, m).first < 0) {
        return -1;
    }
    switch (prepared.algorithm) {
    case SearchAlgorithmId::BruteForce: return BruteForceLoop(text, pattern, n, m);
    case SearchAlgorithmId::QuickBoyerMoore: return QuickLoop(text, pattern, n, m, prepared.quickShift);
    case SearchAlgorithmId::SmithBoyerMoore: return SmithLoop(text, pattern, n, m, prepared.shift, prepared.quickShift);
    case SearchAlgorithmId::KarpRabinVont: return FingerprintScan<true>(text, pattern, n, m).first;
    default: return HorspoolLoop(text, pattern, n, m, prepared.shift);
    }
}

namespace {

// Window starts [from, to) searched by several walks side by side, each over
// its own part; take(k, i) gets the occurrences that walk k finds, in order.
// matches(i) compares the window at i; shift(i) is the algorithm's shift
// from it, at most maxShift, asked only below lastWindow, the text's last
// window (Quick Search and Smith read the byte after the window). A walk that
// starts anywhere finds every occurrence from there on, so the parts together
// find each occurrence once.
// (BM_OccurrenceWalk Horspool, 64 MiB, before the block filter below:
// "License" eight walks with their positions spilled to memory 1.58 GB/s, four
// in registers 2.6 GB/s; "zq" 0.88 and 1.39 GB/s.)
constexpr uint32_t sideBySideWalks = 4;

template <uint32_t walks = sideBySideWalks, typename Matches, typename Shift, typename Take>
void WalkSideBySide(uint32_t from, uint32_t to, uint32_t lastWindow, uint32_t maxShift, Matches matches, Shift shift,
                    Take take)
{
    const uint32_t windows = to - from;
    uint32_t at[walks];
    uint32_t end[walks];
    for (uint32_t k = 0; k < walks; ++k) {
        at[k] = from + uint32_t(uint64_t(windows) * k / walks);
        end[k] = from + uint32_t(uint64_t(windows) * (k + 1) / walks);
    }
    for (;;) {
        // Rounds in which no walk can reach the end of its part, nor the
        // last window, even with the longest shift.
        uint32_t rounds = ~uint32_t(0);
        for (uint32_t k = 0; k < walks; ++k) {
            const uint32_t room = end[k] - at[k];
            const uint32_t fit = room > 1 ? (room - 1) / maxShift : 0;
            rounds = fit < rounds ? fit : rounds;
        }
        if (rounds == 0) break;
        // The positions live in registers of their own.
        uint32_t a[walks];
#pragma GCC unroll 8
        for (uint32_t k = 0; k < walks; ++k) a[k] = at[k];
        for (uint32_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 8
            for (uint32_t k = 0; k < walks; ++k) {
                const uint32_t i = a[k];
                if (matches(i)) take(k, i);
                a[k] = i + shift(i);
            }
        }
#pragma GCC unroll 8
        for (uint32_t k = 0; k < walks; ++k) at[k] = a[k];
    }
    for (uint32_t k = 0; k < walks; ++k) {
        while (at[k] < end[k]) {
            const uint32_t i = at[k];
            if (matches(i)) take(k, i);
            at[k] = i == lastWindow ? end[k] : i + shift(i);
        }
    }
}

// The walks side by side, each writing its occurrences into its own part of
// found, which is then closed up in order.
template <typename Matches, typename Shift>
uint32_t CollectBySideBySideWalks(uint32_t from, uint32_t to, uint32_t lastWindow, uint32_t maxShift,
                                  uint32_t* found, Matches matches, Shift shift)
{
    constexpr uint32_t walks = sideBySideWalks;
    const uint32_t windows = to - from;
    uint32_t written[walks];
    for (uint32_t k = 0; k < walks; ++k) written[k] = uint32_t(uint64_t(windows) * k / walks);
    WalkSideBySide(from, to, lastWindow, maxShift, matches, shift,
                   [&](uint32_t k, uint32_t i) { found[written[k]++] = i; });
    uint32_t count = 0;
    for (uint32_t k = 0; k < walks; ++k) {
        const uint32_t base = uint32_t(uint64_t(windows) * k / walks);
        for (uint32_t j = base; j < written[k]; ++j) found[count++] = found[j];
    }
    return count;
}

// Horspool's window test: both end bytes at once, without a branch (the last
// byte alone would agree too often for a branch to guess), then the rest.
struct HorspoolWindow {
    const uint8_t* text;
    const uint8_t* pattern;
    uint32_t m;
    bool operator()(uint32_t i) const
    {
        const bool ends = (text[i + m - 1] == pattern[m - 1]) & (text[i] == pattern[0]);
        return ends && (m <= 2 || WindowMatches(text + i + 1, pattern + 1, m - 2));
    }
};

// The occurrences among window starts [from, to) of the text, in order,
// found by the prepared algorithm.
uint32_t CollectInRun(const PreparedPattern& prepared, const uint8_t* text, uint32_t n, uint32_t from, uint32_t to,
                      uint32_t* found)
{
    const uint8_t* pattern = prepared.bytes;
    const uint32_t m = prepared.length;
    const uint32_t lastWindow = n - m;
    const uint8_t firstByte = pattern[0];
    const uint8_t lastByte = pattern[m - 1];
    // A window is compared from its first byte on; the first compare is
    // written out so that most windows end without a call.
    auto whole = [&](uint32_t i) {
        const bool ends = (text[i] == firstByte) & (text[i + m - 1] == lastByte);
        return ends && (m <= 2 || WindowMatches(text + i + 1, pattern + 1, m - 2));
    };
    uint32_t count = 0;
    switch (prepared.algorithm) {
    case SearchAlgorithmId::BruteForce: {
        // Every window in turn; memchr compares the first bytes of many at once.
        uint32_t i = from;
        while (i < to) {
            const void* hit = std::memchr(text + i, firstByte, to - i);
            if (hit == nullptr) break;
            i = uint32_t(static_cast<const uint8_t*>(hit) - text);
            if (whole(i)) found[count++] = i;
            ++i;
        }
        return count;
    }
    case SearchAlgorithmId::KarpRabinVont: {
        // The fingerprint scan over the windows of [from, to), one stop at a time.
        uint32_t i = from;
        while (i < to) {
            const uint32_t windows = to - i;
            const int32_t at = FingerprintScan<true>(text + i, pattern, windows + m - 1, m).first;
            if (at < 0) break;
            found[count++] = i + uint32_t(at);
            i += uint32_t(at) + 1;
        }
        return count;
    }
    case SearchAlgorithmId::QuickBoyerMoore: {
        const int32_t* quick = prepared.quickShift;
        return CollectBySideBySideWalks(
            from, to, lastWindow, m + 1, found, whole, [&](uint32_t i) { return uint32_t(quick[text[i + m]]); });
    }
    case SearchAlgorithmId::SmithBoyerMoore: {
        const int32_t* horspool = prepared.shift;
        const int32_t* quick = prepared.quickShift;
        return CollectBySideBySideWalks(from, to, lastWindow, m + 1, found, whole, [&](uint32_t i) {
            const int32_t byLast = horspool[text[i + m - 1]];
            const int32_t byNext = quick[text[i + m]];
            return uint32_t(byLast > byNext ? byLast : byNext);
        });
    }
    default: {
        const int32_t* horspool = prepared.shift;
        return CollectBySideBySideWalks(from, to, lastWindow, m, found, HorspoolWindow{text, pattern, m},
                                        [&](uint32_t i) { return uint32_t(horspool[text[i + m - 1]]); });
    }
    }
}


// Bit b set: some window among from + 64b .. from + 64b + 63 (and before to)
// has the pattern's first and last bytes, and its second byte too when the
// pattern has three or more. A window without them is no occurrence, so the
// algorithm need not walk blocks whose bit is clear. The second byte of a
// window in a full block lies inside the text, as its last byte does.
__attribute__((target("avx2"))) uint64_t CandidateBlocksAvx2(const uint8_t* text, const uint8_t* pattern, uint32_t m,
                                                             uint32_t from, uint32_t fullBlocks)
{
    const __m256i first = _mm256_set1_epi8(char(pattern[0]));
    const __m256i second = _mm256_set1_epi8(char(pattern[m >= 3 ? 1 : 0]));
    const __m256i lastByte = _mm256_set1_epi8(char(pattern[m - 1]));
    const uint32_t secondAt = m >= 3 ? 1 : 0;
    uint64_t blocks = 0;
    for (uint32_t b = 0; b < fullBlocks; ++b) {
        const uint8_t* at = text + from + 64 * b;
        __m256i both[2];
        for (int h = 0; h < 2; ++h) {
            const uint8_t* half = at + 32 * h;
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(half));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(half + secondAt));
            const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(half + m - 1));
            both[h] = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(c, second)),
                                       _mm256_cmpeq_epi8(z, lastByte));
        }
        blocks |= uint64_t(_mm256_movemask_epi8(_mm256_or_si256(both[0], both[1])) != 0) << b;
    }
    return blocks;
}

uint64_t CandidateBlocksSse2(const uint8_t* text, const uint8_t* pattern, uint32_t m, uint32_t from,
                             uint32_t fullBlocks)
{
    const __m128i first = _mm_set1_epi8(char(pattern[0]));
    const __m128i second = _mm_set1_epi8(char(pattern[m >= 3 ? 1 : 0]));
    const __m128i lastByte = _mm_set1_epi8(char(pattern[m - 1]));
    const uint32_t secondAt = m >= 3 ? 1 : 0;
    uint64_t blocks = 0;
    for (uint32_t b = 0; b < fullBlocks; ++b) {
        const uint8_t* at = text + from + 64 * b;
        __m128i any = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            const uint8_t* part = at + 16 * k;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(part));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(part + secondAt));
            const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(part + m - 1));
            any = _mm_or_si128(any, _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(c, second)),
                                                  _mm_cmpeq_epi8(z, lastByte)));
        }
        blocks |= uint64_t(_mm_movemask_epi8(any) != 0) << b;
    }
    return blocks;
}

// The occurrences among window starts [from, to) (at most 4096 of them), in
// order. The algorithm walks each run of blocks that may hold one; most text
// holds few windows with the first, second and last bytes of a pattern.
// (BM_OccurrenceWalk Horspool, 64 MiB: "License" 2.6 to 10.2 GB/s, "zq" 1.4
// to 17 GB/s; "the", with an occurrence in a third of the blocks, 1.06 to 2.1
// GB/s with the two end bytes compared, 2.5 GB/s with the second one too. One
// group "*%error%*" with "error" over the 403 MB benchmark corpus: search
// phase 250 ms with two bytes compared, 185 ms with three.)
uint32_t CollectOccurrences(const PreparedPattern& prepared, const uint8_t* text, uint32_t n, uint32_t from,
                            uint32_t to, uint32_t* found)
{
    if (prepared.algorithm == SearchAlgorithmId::KarpRabinVont) {
        return CollectInRun(prepared, text, n, from, to, found);  // its own scan is this filter
    }
    const uint32_t m = prepared.length;
    const uint32_t lastWindow = n - m;
    // Blocks whose windows all lie inside the text are compared 64 at a time.
    const uint32_t blockCount = (to - from + 63) / 64;
    uint32_t fullBlocks = (lastWindow + 1 - from) / 64;
    if (fullBlocks > blockCount) fullBlocks = blockCount;
    uint64_t blocks = hasAvx2 ? CandidateBlocksAvx2(text, prepared.bytes, m, from, fullBlocks)
                              : CandidateBlocksSse2(text, prepared.bytes, m, from, fullBlocks);
    for (uint32_t b = fullBlocks; b < blockCount; ++b) blocks |= uint64_t(1) << b;
    uint32_t count = 0;
    while (blocks != 0) {
        const uint32_t first = uint32_t(__builtin_ctzll(blocks));
        const uint64_t fromFirst = blocks >> first;
        const uint32_t run = ~fromFirst == 0 ? 64 - first : uint32_t(__builtin_ctzll(~fromFirst));
        const uint32_t runStart = from + 64 * first;
        const uint32_t runEnd = from + 64 * (first + run) < to ? from + 64 * (first + run) : to;
        count += CollectInRun(prepared, text, n, runStart, runEnd, found + count);
        blocks = first + run >= 64 ? 0 : blocks & (~uint64_t(0) << (first + run));
    }
    return count;
}

}  // namespace

// (BM_CountWholeText, 64 MiB, medians of 3, two runs on a busy machine: the
// shared fingerprint kernel both counts used before gave 11-13 GB/s for every
// pattern; this walk "e" 0.7-0.84, "the" 1.7-1.9, "License" 5.0-5.4, "zq"
// 1.9 GB/s; the fingerprint count "e" 2.8-3.0, "the" 7.4, "License" 12-14
// GB/s, and with the second byte compared before the call and the bits of
// one- and two-byte patterns counted at once "e" 6.4, "the" 9.2-9.6, "License"
// 16-18 GB/s.)
// Eight walks for a count, which writes nothing down ("zq" 1.9 to 2.4 GB/s;
// the others as with four).
constexpr uint32_t countingWalks = 8;

uint32_t HorspoolOccurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0 || m > n) return 0;
    int32_t horspool[256];
    BuildHorspoolTable(horspool, pattern, m);
    uint32_t count = 0;
    WalkSideBySide<countingWalks>(0, n - m + 1, n - m, m, HorspoolWindow{text, pattern, m},
                   [&](uint32_t i) { return uint32_t(horspool[text[i + m - 1]]); },
                   [&](uint32_t, uint32_t) { ++count; });
    return count;
}

uint32_t FingerprintOccurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0 || m > n) return 0;
    return FingerprintScan<false>(text, pattern, n, m).count;
}

uint32_t CountHorspoolBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    scanCounters->horspoolChunkCalls += 1;
    return HorspoolOccurrences(text, pattern, n, m);
}

uint32_t CountKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    scanCounters->karpRabinChunkCalls += 1;
    return FingerprintOccurrences(text, pattern, n, m);
}

void StartOccurrenceWalk(OccurrenceWalk& walk, const PreparedPattern& prepared, const uint8_t* text, uint32_t n)
{
    walk.prepared = &prepared;
    walk.text = text;
    walk.n = n;
    walk.searchedTo = 0;
    walk.next = 0;
    walk.foundCount = 0;
}

int64_t NextOccurrence(OccurrenceWalk& walk, uint32_t from)
{
    const uint32_t m = walk.prepared->length;
    if (m == 0) return from <= walk.n ? int64_t(from) : -1;
    if (m > walk.n) return -1;
    const uint32_t windows = walk.n - m + 1;
    for (;;) {
        while (walk.next < walk.foundCount && walk.found[walk.next] < from) ++walk.next;
        if (walk.next < walk.foundCount) return walk.found[walk.next];
        // Windows before from are never asked about again.
        const uint32_t start = from > walk.searchedTo ? from : walk.searchedTo;
        if (start >= windows) return -1;
        const uint32_t end = windows - start > OccurrenceWalk::stretch ? start + OccurrenceWalk::stretch : windows;
        walk.foundCount = CollectOccurrences(*walk.prepared, walk.text, walk.n, start, end, walk.found);
        walk.next = 0;
        walk.searchedTo = end;
    }
}
