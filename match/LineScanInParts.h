#pragma once
#include <cstdint>
#include <vector>

#include "match/LineScan.h"

// The line scanners over one text cut at line ends into stretches that are
// scanned side by side, each on a thread of its own. The answer, the hits
// (in line order) and every counter are those of one scan over the whole
// text; the hits reach the sink once all stretches are done. A thread that
// cannot be started leaves its stretch to the calling thread.

// Where the text is cut into at most `parts` stretches of about equal size:
// stretch k is [cuts[k], cuts[k + 1]). Each cut follows an LF that ends a
// line of one byte or more, and leaves at least two bytes after it, so the
// stretches' lines are exactly those of the whole text.
std::vector<uint32_t> CutAtLineEnds(const uint8_t* text, uint32_t n, unsigned parts);

// CountMasterHits and ScanPatternGroup in up to `parts` stretches; with one
// part, the plain scan on this thread.
uint32_t CountMasterHitsInParts(const uint8_t* text, const uint8_t* masterPattern, uint32_t n,
                                RunCountersRecord& counters, unsigned parts);
uint32_t ScanPatternGroupInParts(const uint8_t* text, const uint8_t* mainPattern, uint32_t n, const HitSink& hitSink,
                                 NestedPatterns nested, RunCountersRecord& counters, unsigned parts);
