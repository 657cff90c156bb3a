#pragma once
#include <cstdint>
#include <ctime>

// The run's measurements, zero at start, never reset.
// Every count is 64 bits wide so that a run over tens of gigabytes of text
// cannot wrap it; the printed figures are the same as with narrower counters
// below that size.
struct RunCountersRecord {
    uint64_t hitSequence = 0;  // WriteHitRecord: number of the last hit echoed
    uint64_t linesEncountered = 0;  // line scanners: lines visited, long ones included
    double horspoolChunkClocks = 0;  // line scanners: ticks in whole-text Horspool counts
    double karpRabinChunkClocks = 0;  // line scanners: ticks in whole-text Karp-Rabin counts
    double maskClocks = 0;  // line scanners: ticks inside WildcardMatch
    uint64_t horspoolChunkBytes = 0;  // line scanners: bytes covered by Horspool counts
    uint64_t karpRabinChunkBytes = 0;  // line scanners: bytes covered by Karp-Rabin counts
    uint64_t maskBytes = 0;  // line scanners: bytes of lines handed to WildcardMatch
    int64_t maskCalls = 0;  // line scanners: WildcardMatch calls
    int64_t exactSearchCalls = 0;  // line scanners: exact searches on single lines
    int64_t karpRabinChunkCalls = 0;  // CountKarpRabinVont itself
    int64_t horspoolChunkCalls = 0;  // CountHorspoolBoyerMoore itself
    int64_t horspoolChunkHits = 0;  // line scanners: occurrences counted by Horspool
    int64_t maskHits = 0;  // line scanners: WildcardMatch calls that matched
    int64_t karpRabinChunkHits = 0;  // line scanners: occurrences counted by Karp-Rabin
    int32_t stopTick = 0;  // end of the current inner measurement
    int32_t startTick = 0;  // start of the current inner measurement
    double decodeClocks = 0;  // run driver: ticks opening, decoding, closing files
    double searchClocks = 0;  // search phase: ticks of master gates and group scans
    uint64_t encodedBytesTotal = 0;  // run driver: compressed bytes of the decoded files
    uint64_t decodedBytesTotal = 0;  // run driver: decoded bytes
    int64_t decodeErrorSum = 0;  // run driver: sum of the decoder's result codes
    int64_t runStartTime = 0;  // run driver: calendar seconds when the walk starts
    int64_t runEndTime = 0;  // run driver: calendar seconds when the walk ended
};

// The run's totals. Written by the walk alone, at each file's turn; scans
// count into records of their own, which the walk adds here.
extern RunCountersRecord RunCounters;

// Adds every count, byte total and clock accumulator of `from` to `into`;
// the current measurement (startTick, stopTick) and the run times are left.
void AddRunCounts(RunCountersRecord& into, const RunCountersRecord& from);
