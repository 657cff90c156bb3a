#include "match/OccurrenceWalk.h"

#include <cstring>

#include "match/SideBySideWalks.h"
#include "match/WindowSearch.h"

namespace {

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
        return ends && (m <= 2 || std::memcmp(text + i + 1, pattern + 1, m - 2) == 0);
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
            const int32_t at = FirstExactWindow(text + i, pattern, windows + m - 1, m, 0);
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


// The occurrences among window starts [from, to) (at most 4096 of them), in
// order. The algorithm walks each run of blocks that may hold one; most text
// holds few windows with the first, second and last bytes of a pattern.
// Three bytes of each window are compared, the two ends and the second.
// (BM_OccurrenceWalk -SA0, 64 MiB: "License" 8.3, "the" 2.7, "zq" 9.0 GB/s.)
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
    // A window without the first, second and last bytes is no occurrence, so
    // the algorithm need not walk blocks without one.
    uint64_t blocks = CandidateBlocks(text, prepared.bytes, m, from, fullBlocks);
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
