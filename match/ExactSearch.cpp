#include "match/ExactSearch.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "counters/RunCounters.h"
#include "match/Unroll.h"
#include "match/WindowSearch.h"

namespace {

// Horspool's window test: both end bytes at once, without a branch (the last
// byte alone would agree too often for a branch to guess), then the rest.
struct HorspoolWindow {
    const uint8_t* text;
    const uint8_t* pattern;
    uint32_t m;
    bool operator()(uint32_t i) const
    {
        const bool ends = (text[i + m - 1] == pattern[m - 1]) & (text[i] == pattern[0]);
        return ends && (m <= 2 || std::memcmp(text + i + 1, pattern + 1, m - 2) == 0);
    }
};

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

namespace {

constexpr uint32_t countingWalks = 12;
// Skip-loop steps each walk takes before each plain Horspool step.
constexpr uint32_t skipSteps = 8;
// Windows a walk must have left before another walk takes half of them.
constexpr uint32_t smallestHalf = 512;

// The windows each of the counting walks still has to visit: walk k those
// from at[k] on, below end[k]. A walk that starts anywhere finds every
// occurrence from there on, so the windows may be shared out anew at any
// time, each to one walk, and the counts add up to the text's.
struct CountingParts {
    uint32_t at[countingWalks];
    uint32_t end[countingWalks];

    CountingParts(uint32_t windows)
    {
        for (uint32_t k = 0; k < countingWalks; ++k) {
            at[k] = uint32_t(uint64_t(windows) * k / countingWalks);
            end[k] = uint32_t(uint64_t(windows) * (k + 1) / countingWalks);
        }
    }
    uint32_t Room(uint32_t k) const { return end[k] > at[k] ? end[k] - at[k] : 0; }
    // Walk k, which has finished its part, takes the second half of the
    // largest part left; false if even that is too small to be worth halving.
    bool TakeHalfOfLargest(uint32_t k, uint64_t atLeast)
    {
        uint32_t largest = 0;
        for (uint32_t j = 1; j < countingWalks; ++j)
            largest = Room(j) > Room(largest) ? j : largest;
        const uint32_t half = Room(largest) / 2;
        if (half < atLeast)
            return false;
        at[k] = end[largest] - half;
        end[k] = end[largest];
        end[largest] = at[k];
        return true;
    }
};

// Whether the window whose last byte is at `last` holds the pattern, as 0 or
// 1. Up to 8 bytes (length fixed), with one load and no branch (it is asked
// for windows whose last byte agrees too often to guess): the 8 text bytes
// that end with the last byte, their top `length` bytes against the pattern;
// such a load needs the last byte at least wordReach bytes into the text.
// Longer, the last byte, the first and then the bytes between.
template <uint32_t length>
struct WindowEndingAt {
    static_assert(length >= 2 && length <= 8);
    static constexpr uint32_t wordReach = 7;
    uint64_t bytes = 0;

    WindowEndingAt(const uint8_t* pattern, uint32_t) { std::memcpy(&bytes, pattern, length); }
    uint32_t operator()(const uint8_t* last) const
    {
        uint64_t word;
        std::memcpy(&word, last - wordReach, sizeof word);
        return uint32_t((word >> (64 - 8 * length)) == bytes);
    }
};
template <>
struct WindowEndingAt<0> {
    static constexpr uint32_t wordReach = 0;
    const uint8_t* pattern;
    uint32_t m;

    WindowEndingAt(const uint8_t* bytes, uint32_t length) : pattern(bytes), m(length) {}
    uint32_t operator()(const uint8_t* last) const
    {
        const uint8_t* window = last - (m - 1);
        return *last == pattern[m - 1] && *window == pattern[0] && std::memcmp(window + 1, pattern + 1, m - 2) == 0;
    }
};

// The Horspool count's walk, tuned: twelve walks side by side, each held in a
// register as a pointer. Eight steps of every nine take their shifts from a
// byte-wide table in which the pattern's last byte shifts by 0, so that a walk
// stops by itself at a window whose last byte agrees (the skip loop,
// unrolled); the ninth is Horspool's whole step: the window compared
// (WindowEndingAt) and the walk sent on with its last byte's real shift. A
// walk that stopped stays at its stop until then; for one that did not, the
// compare fails and the step is an ordinary one. A walk that has finished its
// part takes half of the largest part left, so that the twelve go on side by
// side to nearly the end instead of the slowest finishing alone. The windows
// of each part are exactly those of the plain Horspool walk from its start.
// Patterns over 255 bytes take a wider table; `length` is the pattern's
// length where WindowEndingAt fixes it, else 0.
// (BM_CountHeavySet, 64 MiB, its eleven patterns of 2 to 6 bytes, best of 5:
// 205 ms with a byte-wise compare and a masked shift for the stopped walks
// and the slowest walks finishing alone, 120 ms now; 12 skip steps a round
// instead of 8 gave 2% more, 4 or 6 less.)
template <typename Shift, uint32_t length>
uint32_t CountHorspoolWalks(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t patternLength)
{
    const uint32_t m = length != 0 ? length : patternLength;
    Shift shift[256];
    for (int c = 0; c < 256; ++c)
        shift[c] = Shift(m);
    for (uint32_t j = 0; j + 1 < m; ++j)
        shift[pattern[j]] = Shift(m - 1 - j);
    Shift skip[256];
    std::memcpy(skip, shift, sizeof skip);
    skip[pattern[m - 1]] = 0;
    const HorspoolWindow matches{text, pattern, m};
    const WindowEndingAt<length> windowMatches(pattern, m);
    const uint8_t* const lastBytes = text + m - 1;
    const uint32_t lastWindow = n - m;
    CountingParts parts(n - m + 1);
    uint32_t count = 0;
    // Walk k one shift at a time, up to `to`.
    const auto walkPlainly = [&](uint32_t k, uint32_t to) {
        while (parts.at[k] < to) {
            const uint32_t i = parts.at[k];
            count += matches(i);
            parts.at[k] = i == lastWindow ? parts.end[k] : i + shift[lastBytes[i]];
        }
    };
    // The windows whose one-load compare would read before the text.
    constexpr uint32_t wordReach = WindowEndingAt<length>::wordReach;
    if (m - 1 < wordReach)
        walkPlainly(0, std::min(parts.end[0], wordReach - (m - 1)));

    // A round moves a walk by at most skipSteps + 1 shifts of at most m:
    // rounds in which no walk reaches the end of its part.
    const uint64_t roundReach = uint64_t(skipSteps + 1) * m;
    for (;;) {
        uint64_t rounds = ~uint64_t(0);
        for (uint32_t k = 0; k < countingWalks; ++k) {
            const uint32_t room = parts.Room(k);
            const uint64_t fit = room > 1 ? (room - 1) / roundReach : 0;
            rounds = fit < rounds ? fit : rounds;
        }
        if (rounds == 0) {
            // The walks too near their ends finish, one shift at a time, and
            // take over half of a longer part.
            bool goOn = true;
            for (uint32_t k = 0; k < countingWalks; ++k) {
                const uint32_t room = parts.Room(k);
                if (room > 1 && (room - 1) / roundReach > 0)
                    continue;
                walkPlainly(k, parts.end[k]);
                goOn = goOn && parts.TakeHalfOfLargest(k, std::max<uint64_t>(smallestHalf, 2 * roundReach));
            }
            if (!goOn)
                break;
            continue;
        }
        // Each walk as a pointer to its window's last byte, in a register.
        const uint8_t* q[countingWalks];
        UNROLL_LOOP(12)
        for (uint32_t k = 0; k < countingWalks; ++k)
            q[k] = lastBytes + parts.at[k];
        for (uint64_t r = 0; r < rounds; ++r) {
            UNROLL_LOOP(8)
            for (uint32_t s = 0; s < skipSteps; ++s) {
                UNROLL_LOOP(12)
                for (uint32_t k = 0; k < countingWalks; ++k)
                    q[k] += skip[*q[k]];
            }
            UNROLL_LOOP(12)
            for (uint32_t k = 0; k < countingWalks; ++k) {
                count += windowMatches(q[k]);
                q[k] += shift[*q[k]];
            }
        }
        UNROLL_LOOP(12)
        for (uint32_t k = 0; k < countingWalks; ++k)
            parts.at[k] = uint32_t(q[k] - lastBytes);
    }
    for (uint32_t k = 0; k < countingWalks; ++k)
        walkPlainly(k, parts.end[k]);
    return count;
}

// A one-byte pattern's table holds 1 for every byte, its own too, so the walk
// visits every window and counts where the byte agrees: 16 windows
// are compared at once, and the stops are added up in byte-wide lanes, at
// most 255 to a lane before the lanes are summed.
// (BM_CountHeavySet, 64 MiB, "_": 25 ms with eight table look-ups at a time,
// 6 ms now.)
uint32_t CountHorspoolEveryWindow(const uint8_t* text, const uint8_t* pattern, uint32_t n)
{
    constexpr uint32_t lanes = 16;
    const __m128i byte = _mm_set1_epi8(char(pattern[0]));
    const __m128i zero = _mm_setzero_si128();
    uint32_t count = 0;
    uint32_t i = 0;
    while (n - i >= lanes) {
        const uint32_t blocks = (n - i) / lanes < 255 ? (n - i) / lanes : 255;
        __m128i stops = zero;
        for (uint32_t b = 0; b < blocks; ++b, i += lanes) {
            const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            stops = _mm_sub_epi8(stops, _mm_cmpeq_epi8(window, byte));
        }
        const __m128i sums = _mm_sad_epu8(stops, zero);
        count += uint32_t(_mm_cvtsi128_si32(sums)) + uint32_t(_mm_extract_epi16(sums, 4));
    }
    for (; i < n; ++i)
        count += text[i] == pattern[0];
    return count;
}

// The Horspool count of the windows starting in [from, from + windows),
// by the side-by-side walks over that part of the text.
uint32_t CountHorspoolSpan(const uint8_t* text, const uint8_t* pattern, uint32_t from, uint32_t windows, uint32_t m)
{
    const uint8_t* part = text + from;
    const uint32_t n = windows + m - 1;
    switch (m) {
    case 2: return CountHorspoolWalks<uint8_t, 2>(part, pattern, n, m);
    case 3: return CountHorspoolWalks<uint8_t, 3>(part, pattern, n, m);
    case 4: return CountHorspoolWalks<uint8_t, 4>(part, pattern, n, m);
    case 5: return CountHorspoolWalks<uint8_t, 5>(part, pattern, n, m);
    case 6: return CountHorspoolWalks<uint8_t, 6>(part, pattern, n, m);
    case 7: return CountHorspoolWalks<uint8_t, 7>(part, pattern, n, m);
    case 8: return CountHorspoolWalks<uint8_t, 8>(part, pattern, n, m);
    default:
        return m <= 255 ? CountHorspoolWalks<uint8_t, 0>(part, pattern, n, m)
                        : CountHorspoolWalks<uint32_t, 0>(part, pattern, n, m);
    }
}

// Windows looked at 64 at a time by the block filter, 64 blocks at a time.
constexpr uint32_t blockWindows = 64;
constexpr uint32_t groupWindows = 64 * blockWindows;
// Groups with more blocks that may hold an occurrence than this are walked
// whole, by the side-by-side walks: there the filter saves little.
constexpr int denseGroupBlocks = 16;
// Runs walked side by side.
constexpr uint32_t runLanes = 4;

// The Horspool count with a filter in front: a window without the pattern's
// first, last (and, from three bytes on, second) byte is no occurrence, so
// the walk need not visit the blocks of 64 windows that hold none. A walk
// that starts anywhere finds every occurrence from there on: each run of
// blocks that may hold one is walked from its first window to its end, one
// Horspool shift at a time, four runs side by side; groups of 4096 windows
// where many blocks may hold one, and the windows past the last full group,
// go to the side-by-side walks in spans as long as they come. The windows
// counted are those of the one walk over the whole text.
// (The eleven patterns of 2 to 6 bytes of bench/search_run.py's heavy set,
// each over 41 MB in stretches of 256 KiB held in cache, best of 5: 73 ms by
// the side-by-side walks alone, 55 ms now; "MAX" alone 7.7 ms, 1.8 ms now.)
uint32_t CountHorspoolFiltered(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    uint8_t shift[256];
    for (int c = 0; c < 256; ++c)
        shift[c] = uint8_t(m);
    for (uint32_t j = 0; j + 1 < m; ++j)
        shift[pattern[j]] = uint8_t(m - 1 - j);
    const HorspoolWindow matches{text, pattern, m};
    const uint32_t windows = n - m + 1;
    const uint32_t fullGroups = windows / groupWindows;
    uint32_t count = 0;
    uint32_t spanFrom = 0;  // windows from here on not yet counted, for the walks
    bool inSpan = false;
    for (uint32_t g = 0; g < fullGroups; ++g) {
        const uint32_t from = g * groupWindows;
        const uint64_t blocks = CandidateBlocks(text, pattern, m, from, 64);
        if (__builtin_popcountll(blocks) > denseGroupBlocks) {
            if (!inSpan)
                spanFrom = from;
            inSpan = true;
            continue;
        }
        if (inSpan)
            count += CountHorspoolSpan(text, pattern, spanFrom, from - spanFrom, m);
        inSpan = false;
        // The runs of candidate blocks, walked by runLanes walks side by
        // side, each taking the next run when it has finished one.
        uint32_t runFrom[64];
        uint32_t runTo[64];
        uint32_t runs = 0;
        for (uint64_t left = blocks; left != 0;) {
            const uint32_t first = uint32_t(__builtin_ctzll(left));
            const uint64_t fromFirst = left >> first;
            const uint32_t run = ~fromFirst == 0 ? 64 - first : uint32_t(__builtin_ctzll(~fromFirst));
            runFrom[runs] = from + blockWindows * first;
            runTo[runs] = from + blockWindows * (first + run);
            ++runs;
            left = first + run >= 64 ? 0 : left & (~uint64_t(0) << (first + run));
        }
        uint32_t at[runLanes] = {};
        uint32_t end[runLanes] = {};
        uint32_t nextRun = 0;
        for (bool busy = true; busy;) {
            busy = false;
            UNROLL_LOOP(4)
            for (uint32_t k = 0; k < runLanes; ++k) {
                if (at[k] < end[k]) {
                    const uint32_t i = at[k];
                    count += matches(i);
                    at[k] = i + shift[text[i + m - 1]];
                    busy = true;
                } else if (nextRun < runs) {
                    at[k] = runFrom[nextRun];
                    end[k] = runTo[nextRun];
                    ++nextRun;
                    busy = true;
                }
            }
        }
    }
    const uint32_t rest = inSpan ? spanFrom : fullGroups * groupWindows;
    if (rest < windows)
        count += CountHorspoolSpan(text, pattern, rest, windows - rest, m);
    return count;
}

}  // namespace

uint32_t HorspoolOccurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0 || m > n)
        return 0;
    if (m == 1)
        return CountHorspoolEveryWindow(text, pattern, n);
    if (m <= 255)
        return CountHorspoolFiltered(text, pattern, n, m);
    return CountHorspoolSpan(text, pattern, 0, n - m + 1, m);
}

uint32_t FingerprintOccurrences(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m)
{
    if (m == 0 || m > n)
        return 0;
    return CountExactWindows(text, pattern, n, m);
}

uint32_t CountHorspoolBoyerMoore(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m,
                                 ScanCounts& counters)
{
    counters.horspoolChunkCalls += 1;
    return HorspoolOccurrences(text, pattern, n, m);
}

uint32_t CountKarpRabinVont(const uint8_t* text, const uint8_t* pattern, uint32_t n, uint32_t m, ScanCounts& counters)
{
    counters.karpRabinChunkCalls += 1;
    return FingerprintOccurrences(text, pattern, n, m);
}
