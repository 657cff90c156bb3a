#include "match/LineScan.h"

#include <emmintrin.h>

#include <cstring>
#include <new>

#include "counters/RunCounters.h"
#include "match/ExactSearch.h"
#include "match/LineEnds.h"
#include "match/LineTally.h"
#include "match/PreparedWildcard.h"
#include "match/WindowSearch.h"
#include "platform/Clock.h"

namespace {

// A line that the prepared pattern rules out counts as a call of the matcher
// that found no match; it spends no time in the matcher, so no clock is read
// (two readings cost about 40 ns, more than most matches). So does a line
// that holds the run of a pattern that is nothing but that run between two
// '*', as a call that found a match: of the gate "*the*", every line that
// holds "the" (8 files of bench/search_run.py's heavy set on one processor:
// the clock readings and the matcher 4.6% of the run's processor time
// before, 0.5% now).
// Every other line goes to the matcher, measured. literalKnown: the line is
// known to hold the pattern's literal run.
bool PassesWildcard(const PreparedWildcard& pattern, const uint8_t* line, uint32_t length, bool literalKnown,
                    ScanCounts& counters)
{
    if (pattern.wholeLine)
        return true;
    counters.maskCalls += 1;
    counters.maskBytes += length;
    if (!WildcardCanMatch(pattern, line, length, literalKnown))
        return false;
    if (pattern.literalDecides) {
        counters.maskHits += 1;
        return true;
    }
    const int32_t startTick = ProgramClock();
    const uint16_t matched = MatchPreparedWildcard(pattern, line, int32_t(length));
    if (matched != 0)
        counters.maskHits += 1;
    const int32_t stopTick = ProgramClock();
    counters.maskClocks += double(ClockSpan(startTick, stopTick));
    return matched != 0;
}

// Lines that the scanner set aside in bulk as certain misses of the matcher.
void CountRuledOutLines(const LineTally& tally, ScanCounts& counters)
{
    counters.maskCalls += int64_t(tally.shortLines);
    counters.maskBytes += tally.shortBytes;
}

// '<' (0x3C) and '>' (0x3E) are the only bytes that give 0x3E when 0x02 is
// set, so one compare per byte finds either; 16 bytes at a time, the last
// block overlapping the one before.
bool HoldsExcludedByte(const uint8_t* line, uint32_t length)
{
    if (length < 16) {
        for (uint32_t i = 0; i < length; ++i) {
            if ((line[i] | 0x02) == 0x3E)
                return true;
        }
        return false;
    }
    const __m128i two = _mm_set1_epi8(0x02);
    const __m128i angle = _mm_set1_epi8(0x3E);
    auto blockHolds = [&](uint32_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, two), angle)) != 0;
    };
    for (uint32_t at = 0; at + 16 <= length; at += 16) {
        if (blockHolds(at))
            return true;
    }
    return blockHolds(length - 16);
}

// Walks the lines of text[0..n-1] and hands each one's start and length to
// visit. A line that would start at the text's last byte is not visited, so a
// text ending in two LFs has no final empty line. The LFs of 32 bytes are
// found with one pair of vector compares and taken from the bit mask one line
// at a time; the last bytes of the text, short of 32, go to memchr.
// (BM_CountMasterHits "*", 64 MiB: 1.8 GB/s.)
template <typename Visit>
void WalkLines(const uint8_t* text, uint32_t n, Visit&& visit)
{
    if (n == 0)
        return;
    const __m128i lf = _mm_set1_epi8('\n');
    uint32_t start = 0;
    uint32_t block = 0;  // first byte of the 32 whose LFs are in mask
    uint32_t mask = 0;
    bool maskLoaded = false;
    for (;;) {
        uint32_t end = n;
        for (;;) {
            // Within a long line the block runs ahead of the line's start.
            const uint32_t skipped = start > block ? start - block : 0;
            if (skipped >= 32) {
                block += skipped & ~uint32_t(31);
                maskLoaded = false;
                continue;
            }
            if (uint64_t(block) + 32 > n) {
                const void* found = std::memchr(text + start, '\n', n - start);
                if (found != nullptr)
                    end = uint32_t(static_cast<const uint8_t*>(found) - text);
                break;
            }
            if (!maskLoaded) {
                const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + block));
                const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + block + 16));
                mask = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lf))) |
                       (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lf))) << 16);
                maskLoaded = true;
            }
            const uint32_t ahead = mask & (~uint32_t(0) << skipped);
            if (ahead != 0) {
                end = block + uint32_t(__builtin_ctz(ahead));
                break;
            }
            block += 32;
            maskLoaded = false;
        }
        visit(text + start, end - start);
        if (uint64_t(end) + 2 >= uint64_t(n))
            return;
        start = end + 1;
    }
}

// The lines a walk over text[0..n-1] visits, counted in bulk.
LineTally TallyWalkedLines(const uint8_t* text, uint32_t n)
{
    LineEndChunks chunks(text, n);
    while (chunks.Next()) {
    }
    return chunks.tally();
}

// The line walk for scanners that only need to look at lines holding some
// occurrence: next(from) gives the first occurrence at or after from (or -1),
// visit gets each line in which one starts, with the occurrence's offset, and
// all other lines go to passed in bulk: the walked lines (TallyWalkedLines)
// less the visited ones. The lines are exactly those of WalkLines.
template <typename Next, typename Visit>
void WalkOccurrenceLines(const uint8_t* text, uint32_t n, const LineTally& walked, LineTally& passed, Next&& next,
                         Visit&& visit)
{
    LineTally visited;
    uint32_t start = 0;
    while (n != 0) {
        const int64_t found = next(start);
        if (found < 0)
            break;
        const auto at = uint32_t(found);
        // The start of the occurrence's line: after the last LF before it.
        const void* before = at > start ? memrchr(text + start, '\n', at - start) : nullptr;
        if (before != nullptr)
            start = uint32_t(static_cast<const uint8_t*>(before) - text) + 1;
        // A line that would start at the text's last byte is not visited.
        if (start != 0 && start + 1 >= n)
            break;
        const void* lf = std::memchr(text + at, '\n', n - at);
        const uint32_t end = lf != nullptr ? uint32_t(static_cast<const uint8_t*>(lf) - text) : n;
        visited.lines += 1;
        if (end - start <= longestTestedLine) {
            visited.shortLines += 1;
            visited.shortBytes += end - start;
        }
        visit(text + start, end - start, at);
        if (uint64_t(end) + 2 >= uint64_t(n))
            break;
        start = end + 1;
    }
    passed.lines += walked.lines - visited.lines;
    passed.shortLines += walked.shortLines - visited.shortLines;
    passed.shortBytes += walked.shortBytes - visited.shortBytes;
}

// Each line whose end is a bit of lines (over the chunk's blocks), in
// order: keep(line, length) false clears its bit. Returns the bits left.
template <typename Keep>
uint32_t KeepLines(const uint8_t* text, const LineEndChunks& chunks, uint64_t* lines, Keep&& keep)
{
    uint32_t kept = 0;
    for (uint32_t b = 0; b < chunks.blocks(); ++b) {
        for (uint64_t left = lines[b]; left != 0; left &= left - 1) {
            const uint32_t bit = uint32_t(__builtin_ctzll(left));
            const uint32_t end = chunks.firstByte() + 64 * b + bit;
            const uint32_t start = chunks.LineStart(end);
            if (keep(text + start, end - start))
                ++kept;
            else
                lines[b] &= ~(uint64_t(1) << bit);
        }
    }
    return kept;
}

// One statistics pass: a count over the text, timed, its hits and the bytes it
// covers added to the pass's counters.
template <typename Count>
void MeasureCount(Count&& count, int64_t& hits, uint64_t& bytes, double& clocks, uint32_t coveredBytes)
{
    const int32_t startTick = ProgramClock();
    hits += count();
    const int32_t stopTick = ProgramClock();
    bytes += coveredBytes;
    clocks += double(ClockSpan(startTick, stopTick));
}

void CountWholeText(const uint8_t* text, uint32_t n, const PreparedPattern& nested, ScanCounts& c)
{
    MeasureCount([&] { return CountHorspoolBoyerMoore(text, nested.bytes, n, nested.length, c); }, c.horspoolChunkHits,
                 c.horspoolChunkBytes, c.horspoolChunkClocks, n);
    MeasureCount([&] { return CountKarpRabinVont(text, nested.bytes, n, nested.length, c); }, c.karpRabinChunkHits,
                 c.karpRabinChunkBytes, c.karpRabinChunkClocks, n);
}

// The tests after the nested patterns: the main pattern, then '<' and '>'.
bool IsHit(const PreparedWildcard& pattern, const uint8_t* line, uint32_t length, bool literalKnown,
           ScanCounts& counters)
{
    return PassesWildcard(pattern, line, length, literalKnown, counters) && !HoldsExcludedByte(line, length);
}

// Every line tested by the wildcard pattern alone. With a literal run in the
// pattern, only the lines that hold it are tested one by one (none, when the
// run decides), all others only add to the counters, as misses of the
// matcher. onHit gets each hit line (only when emits). Returns the number of
// hits.
template <bool emits, typename OnHit>
uint32_t ScanWildcardLines(const uint8_t* text, uint32_t n, const PreparedWildcard& pattern, ScanCounts& counters,
                           const LineEnds* found, OnHit&& onHit)
{
    uint32_t hits = 0;
    if (pattern.wholeLine || pattern.literalLength == 0) {
        WalkLines(text, n, [&](const uint8_t* line, uint32_t length) {
            counters.linesEncountered += 1;
            if (length <= longestTestedLine && IsHit(pattern, line, length, false, counters)) {
                ++hits;
                onHit(line, length);
            }
        });
        return hits;
    }
    LineTally tested;  // the lines the matcher is asked about, one by one
    // '<' and '>' as one folded byte (see HoldsExcludedByte).
    static const uint8_t angle = 0x3E;
    static const uint8_t two = 0x02;
    LineEndChunks chunks = found != nullptr ? LineEndChunks(text, n, *found) : LineEndChunks(text, n);
    uint64_t carry = 0;
    uint64_t barredCarry = 0;
    uint64_t holding[LineEndChunks::blocksAtMost];
    uint64_t barred[LineEndChunks::blocksAtMost];
    while (chunks.Next()) {
        const uint32_t holdingCount =
            chunks.LinesHolding(pattern.literalLower, pattern.literalFold, uint32_t(pattern.literalLength),
                                chunks.shortEnds(), carry, holding);
        if (!pattern.literalDecides) {
            KeepLines(text, chunks, holding, [&](const uint8_t* line, uint32_t length) {
                tested.shortLines += 1;
                tested.shortBytes += length;
                if (IsHit(pattern, line, length, true, counters)) {
                    ++hits;
                    onHit(line, length);
                }
                return true;
            });
            continue;
        }
        // Each line that holds the run is a match; the hits are those of
        // them without '<' or '>'.
        counters.maskHits += holdingCount;
        hits += holdingCount - chunks.LinesHolding(&angle, &two, 1, holding, barredCarry, barred);
        if constexpr (emits) {
            for (uint32_t b = 0; b < chunks.blocks(); ++b)
                holding[b] &= ~barred[b];
            KeepLines(text, chunks, holding, [&](const uint8_t* line, uint32_t length) {
                onHit(line, length);
                return true;
            });
        }
    }
    LineTally lines = chunks.tally();
    counters.linesEncountered += int64_t(lines.lines);
    lines.shortLines -= tested.shortLines;
    lines.shortBytes -= tested.shortBytes;
    CountRuledOutLines(lines, counters);
    return hits;
}

// The group's line tests one line at a time, by a walk of NestedPattern1's
// occurrences: for nested patterns that hold an LF, whose windows span lines
// and so are not taken by the line bits.
uint32_t ScanGroupLinesOneByOne(const uint8_t* text, const PreparedWildcard& pattern, uint32_t n,
                                const PreparedPattern* prepared, int present, ScanCounts& counters,
                                const LineTally& walked, const HitSink& hitSink)
{
    const uint32_t firstLength = prepared[0].length;
    uint32_t hits = 0;
    LineTally passed;
    WalkOccurrenceLines(
        text, n, walked, passed,
        [&](uint32_t from) -> int64_t {
            return uint64_t(from) + firstLength <= n ? FirstExactWindow(text, prepared[0].bytes, n, firstLength, from)
                                                     : -1;
        },
        [&](const uint8_t* line, uint32_t length, uint32_t at) {
            counters.linesEncountered += 1;
            if (length > longestTestedLine)
                return;
            // The search for NestedPattern1 in this line; the occurrence lies
            // inside it unless the pattern holds an LF.
            counters.exactSearchCalls += 1;
            if (uint64_t(at) + firstLength > uint64_t(line - text) + length)
                return;
            for (int k = 1; k < present; ++k) {
                counters.exactSearchCalls += 1;
                if (FindPrepared(prepared[k], line, length) == -1)
                    return;
            }
            if (!IsHit(pattern, line, length, false, counters))
                return;
            ++hits;
            hitSink.emit(hitSink.context, line, length);
        });
    // Lines without NestedPattern1: one search each, which failed.
    counters.linesEncountered += passed.lines;
    counters.exactSearchCalls += int64_t(passed.shortLines);
    return hits;
}

bool HoldsLineFeed(const PreparedPattern& pattern)
{
    return std::memchr(pattern.bytes, '\n', pattern.length) != nullptr;
}

// Whether the line open at the end of blocks[0..count-1] holds a window: a
// window after the last end, or, with no end there, `carry`, whether it held
// one before them (what the carry chain of LinesOfWindows passes on).
bool OpenLineHolds(const uint64_t* ends, const uint64_t* windows, uint32_t count, uint64_t carry)
{
    for (uint32_t b = count; b-- > 0;) {
        if (ends[b] == 0) {
            if (windows[b] != 0)
                return true;
            continue;
        }
        const int last = 63 - __builtin_clzll(ends[b]);
        return (windows[b] & ~((uint64_t(2) << last) - 1)) != 0;
    }
    return carry != 0;
}

// The short lines that hold each of the first `present` nested patterns, by
// the windows their statistics passes marked (LinesOfWindows), a chunk of
// line ends at a time, each such line then to testHit. A pattern's chain is
// followed only in chunks where lines held the ones before it; elsewhere
// only what it passes on is found. Returns the searches for NestedPattern2
// and 3 that the line-by-line tests would make: one in each line that held
// the patterns before it.
template <typename TestHit>
uint64_t TestMarkedLines(const uint8_t* text, uint32_t n, const LineEnds& found, const NestedWindows& windows,
                         int present, TestHit&& testHit)
{
    uint64_t carries[nestedPatternCount] = {};
    uint64_t searches = 0;
    uint64_t held[LineEndChunks::blocksAtMost];
    LineEndChunks chunks(text, n, found);
    while (chunks.Next()) {
        const uint32_t at = chunks.firstByte() / 64;
        uint32_t left = LinesOfWindows(chunks.ends(), chunks.shortEnds(), windows.marks[0].data() + at, chunks.blocks(),
                                       carries[0], held);
        for (int k = 1; k < present; ++k) {
            const uint64_t* marks = windows.marks[k].data() + at;
            if (left == 0) {
                carries[k] = OpenLineHolds(chunks.ends(), marks, chunks.blocks(), carries[k]);
                continue;
            }
            searches += left;
            left = LinesOfWindows(chunks.ends(), held, marks, chunks.blocks(), carries[k], held);
        }
        if (left != 0)
            KeepLines(text, chunks, held, testHit);
    }
    return searches;
}

// A chunk's lines that hold the nested patterns so far are tested for the
// next one by its own windows over the chunk once there are more than this
// many of them, else each line by the search the pattern was prepared with.
// (On the heavy set of bench/search_run.py, 2, 4, 8 and 16 measure alike:
// BM_HeavySetScan 102-107 ms for each.)
constexpr uint32_t linesSearchedOneByOne = 8;

}  // namespace

PreparedNested PrepareNested(NestedPatterns nested, SearchAlgorithmId algorithm)
{
    PreparedNested prepared;
    for (int j = 0; j < nestedPatternCount; ++j)
        PreparePattern(prepared.pattern[j], nested[j].bytes, nested[j].length, algorithm);
    return prepared;
}

void PrepareLinePattern(PreparedWildcard& prepared, const uint8_t* pattern)
{
    PrepareWildcard(prepared, pattern, int32_t(std::strlen(reinterpret_cast<const char*>(pattern))));
}

uint32_t CountMasterHits(const uint8_t* text, const PreparedWildcard& masterPattern, uint32_t n, ScanCounts& counters,
                         const LineEnds* lines)
{
    return ScanWildcardLines<false>(text, n, masterPattern, counters, lines, [](const uint8_t*, uint32_t) {});
}

void MeasureNestedPatterns(const uint8_t* text, uint32_t n, uint32_t ownBytes, const PreparedNested& nested,
                           ScanCounts& c, NestedWindows* windows)
{
    // The marking costs a pass about a fifth more: the two passes take turns
    // at it, stretch by stretch, so that neither one's clocks carry all of it.
    bool marksInSecond = false;
    if (windows != nullptr) {
        windows->marked = 0;
        windows->ownBytes = ownBytes;
        marksInSecond = windows->measured++ % 2 != 0;
    }
    for (int k = 0; k < nestedPatternCount; ++k) {
        const PreparedPattern& pattern = nested.pattern[k];
        const uint32_t m = pattern.length;
        if (m == 0)
            continue;
        // The windows that start in the own bytes, however far they reach.
        const uint32_t reach = uint64_t(ownBytes) + m - 1 < n ? ownBytes + m - 1 : n;
        uint64_t* marks = nullptr;
        // Those the line tests look for: up to the first absent one.
        if (windows != nullptr && windows->marked == k) {
            try {
                windows->marks[k].resize(size_t(reach) / 64 + 1);
                marks = windows->marks[k].data();
            } catch (const std::bad_alloc&) {
                // Left to the line tests' own search.
            }
        }
        MeasureCount([&] { return Occurrences(text, pattern.bytes, reach, m, marksInSecond ? nullptr : marks); },
                     c.horspoolChunkHits, c.horspoolChunkBytes, c.horspoolChunkClocks, ownBytes);
        MeasureCount([&] { return Occurrences(text, pattern.bytes, reach, m, marksInSecond ? marks : nullptr); },
                     c.karpRabinChunkHits, c.karpRabinChunkBytes, c.karpRabinChunkClocks, ownBytes);
        if (marks != nullptr)
            windows->marked = k + 1;
    }
}

uint32_t ScanPatternGroup(const uint8_t* text, const PreparedWildcard& mainPattern, uint32_t n, const HitSink& hitSink,
                          const PreparedNested& nested, ScanCounts& counters)
{
    for (const PreparedPattern& pattern : nested.pattern) {
        if (pattern.length != 0)
            CountWholeText(text, n, pattern, counters);
    }
    return ScanGroupLines(text, mainPattern, n, hitSink, nested, counters);
}

// The lines that hold NestedPattern1 are found in bulk, a bit per line
// (LineEndChunks), as are, in chunks where many lines are left, those that
// hold NestedPattern2 and 3; where few are, those lines are searched one by
// one by the selected algorithm (every algorithm gives the same answer). In
// a stretch whose statistics passes marked the patterns' windows, every
// pattern's lines come from those marks instead (BM_HeavySetScan, 64 MiB in
// 256 KiB stretches on one Zen 3 core: 86 ms without the marks, 73 with
// them: the statistics passes' marking cost 7 ms of it, the windows no
// longer looked for saved 20). The calls counters count what the searches
// of each line, one by one, would.
uint32_t ScanGroupLines(const uint8_t* text, const PreparedWildcard& mainPattern, uint32_t n, const HitSink& hitSink,
                        const PreparedNested& nested, ScanCounts& counters, const LineEnds* found,
                        const NestedWindows* windows)
{
    // The nested patterns tested on each line: those before the first absent one.
    const PreparedPattern* const prepared = nested.pattern;
    int present = 0;
    while (present < nestedPatternCount && prepared[present].length != 0)
        ++present;
    const PreparedWildcard& pattern = mainPattern;
    auto emit = [&](const uint8_t* line, uint32_t length) { hitSink.emit(hitSink.context, line, length); };
    if (present == 0)
        return ScanWildcardLines<true>(text, n, pattern, counters, found, emit);
    for (int k = 0; k < present; ++k) {
        if (HoldsLineFeed(prepared[k])) {
            const LineTally lines = found != nullptr ? found->tally : TallyWalkedLines(text, n);
            return ScanGroupLinesOneByOne(text, pattern, n, prepared, present, counters, lines, hitSink);
        }
    }

    uint32_t hits = 0;
    auto holdsFrom = [&](int k, const uint8_t* line, uint32_t length) {
        for (; k < present; ++k) {
            counters.exactSearchCalls += 1;
            if (FindPrepared(prepared[k], line, length) == -1)
                return false;
        }
        return true;
    };
    auto testHit = [&](const uint8_t* line, uint32_t length) {
        if (IsHit(pattern, line, length, false, counters)) {
            ++hits;
            emit(line, length);
        }
        return true;
    };
    if (found != nullptr && windows != nullptr && windows->marked >= present && windows->ownBytes == n) {
        const uint64_t searches = TestMarkedLines(text, n, *found, *windows, present, testHit);
        counters.linesEncountered += int64_t(found->tally.lines);
        counters.exactSearchCalls += int64_t(found->tally.shortLines + searches);
        return hits;
    }
    LineEndChunks lines = found != nullptr ? LineEndChunks(text, n, *found) : LineEndChunks(text, n);
    uint64_t carry = 0;
    uint64_t holding[LineEndChunks::blocksAtMost];
    while (lines.Next()) {
        uint32_t left =
            lines.LinesHolding(prepared[0].bytes, nullptr, prepared[0].length, lines.shortEnds(), carry, holding);
        if (left == 0)
            continue;
        // The chunk's first line, which may have begun in an earlier chunk
        // (where the windows of the others are not looked for), on its own.
        const auto firstEnd = uint32_t(lines.FirstEnd());
        const uint32_t at = firstEnd - lines.firstByte();
        if ((holding[at / 64] >> (at % 64) & 1) != 0) {
            holding[at / 64] &= ~(uint64_t(1) << (at % 64));
            --left;
            const uint32_t start = lines.LineStart(firstEnd);
            if (holdsFrom(1, text + start, firstEnd - start))
                testHit(text + start, firstEnd - start);
        }
        for (int k = 1; k < present && left != 0; ++k) {
            if (left > linesSearchedOneByOne) {
                counters.exactSearchCalls += left;
                uint64_t inChunk = 0;
                left = lines.LinesHolding(prepared[k].bytes, nullptr, prepared[k].length, holding, inChunk, holding);
            } else {
                left = KeepLines(text, lines, holding, [&](const uint8_t* line, uint32_t length) {
                    counters.exactSearchCalls += 1;
                    return FindPrepared(prepared[k], line, length) != -1;
                });
            }
        }
        if (left != 0)
            KeepLines(text, lines, holding, testHit);
    }
    // Every short line is searched for NestedPattern1.
    counters.linesEncountered += int64_t(lines.tally().lines);
    counters.exactSearchCalls += int64_t(lines.tally().shortLines);
    return hits;
}
