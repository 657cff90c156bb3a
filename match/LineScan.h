#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "counters/RunCounters.h"
#include "match/ExactSearch.h"
#include "match/LineEnds.h"
#include "match/LineTally.h"
#include "match/PreparedWildcard.h"
#include "match/SearchAlgorithm.h"

// The line scanners: they walk a decoded text line by line and decide which
// lines are hits. A line runs from its start to the next LF (a CR before the
// LF belongs to it); lines over 960 bytes and lines holding '<' or '>' are
// never hits. A last stretch that does not end with LF is tested as a line
// that ends at the end of the text. No byte at or past n is read.

// The run supplies what happens to a hit; the scanner knows nothing of files.
// emit receives the line's first byte and its length without the LF.
struct HitSink {
    void (*emit)(void* context, const uint8_t* line, uint32_t length);
    void* context;
};

// A pattern group's nested patterns: a hit line holds each present one. Three
// per group, the number the pattern prompts ask for.
constexpr int nestedPatternCount = 3;
struct NestedPattern {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;  // 0: absent, and so are the ones after it
};
using NestedPatterns = std::span<const NestedPattern, nestedPatternCount>;

// A group's nested patterns made ready for the line tests, each with the
// exact search that looks for it: prepared once, for every scan of a run.
// The pattern bytes must stay in place while it is used.
struct PreparedNested {
    PreparedPattern pattern[nestedPatternCount];  // length 0: absent, and so are the ones after it
};
PreparedNested PrepareNested(NestedPatterns nested, SearchAlgorithmId algorithm);

// A NUL-terminated master or main pattern made ready for the line scanners:
// prepared once, for every scan of a run. The bytes must stay in place while
// it is used.
void PrepareLinePattern(PreparedWildcard& prepared, const uint8_t* pattern);

// Every scanner adds what it counts and times to the `counters` it is given,
// and to nothing else, so scans on several threads never share a record.

// The lines' ends (LineEnds.h) are the same for every scan of a text, so
// several scans of one text may find them once (FindLineEnds) and hand them
// to each (`lines` below; null: the scan finds them itself).

// Number of lines that match the master pattern.
uint32_t CountMasterHits(const uint8_t* text, const PreparedWildcard& masterPattern, uint32_t n, ScanCounts& counters,
                         const LineEnds* lines = nullptr);

// Tests every line against one pattern group: each present nested pattern
// must occur in it (by the exact search it was prepared with) and the
// main pattern must match it whole. Each hit goes to hitSink
// the moment it is found; returns the number of hits. Before the walk each
// nested pattern is counted over the whole text for the run statistics.
// A length of 0 marks a nested pattern as absent.
uint32_t ScanPatternGroup(const uint8_t* text, const PreparedWildcard& mainPattern, uint32_t n, const HitSink& hitSink,
                          const PreparedNested& nested, ScanCounts& counters);

// The occurrences of a group's nested patterns in a stretch, a bit each (bit
// j of word b for the one at byte 64 b + j), as its statistics passes found
// them: the stretch's line tests take them from there instead of looking
// for each pattern again. Its memory is kept from stretch to stretch.
struct NestedWindows {
    std::vector<uint64_t> marks[nestedPatternCount];
    int marked = 0;  // the patterns marked, NestedPattern1 on
    uint32_t ownBytes = 0;  // of the stretch they were marked in
    uint64_t measured = 0;  // stretches measured so far
};

// ScanPatternGroup in its two halves, for a text cut at line ends into
// stretches that are scanned side by side.
// The statistics passes for the windows that start in text[0..ownBytes-1]
// (the text runs on to n, past ownBytes, for windows that reach over the
// stretch's end): hits, bytes (ownBytes) and clocks. The calls counters,
// which count passes over whole texts, are left to the caller. With
// `windows`, one of the two passes also marks each present pattern's
// occurrences there (those it has memory for), the Horspool pass in one
// stretch, the Karp-Rabin pass in the next.
void MeasureNestedPatterns(const uint8_t* text, uint32_t n, uint32_t ownBytes, const PreparedNested& nested,
                           ScanCounts& counters, NestedWindows* windows = nullptr);
// The line tests of ScanPatternGroup, without the statistics passes.
// `windows`: those MeasureNestedPatterns marked over this text (with its
// `lines`), or null.
uint32_t ScanGroupLines(const uint8_t* text, const PreparedWildcard& mainPattern, uint32_t n, const HitSink& hitSink,
                        const PreparedNested& nested, ScanCounts& counters, const LineEnds* lines = nullptr,
                        const NestedWindows* windows = nullptr);
