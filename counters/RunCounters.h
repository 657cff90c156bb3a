#pragma once
#include <cstdint>
#include <iterator>

// What a listed file's decode and search count, zero at start. Each scan and
// each decode counts into a record of its own (a file's, a stretch's), which
// is added to the run's totals at the file's turn. Every count is 64 bits
// wide so that a run over tens of gigabytes of text cannot wrap it; the
// printed figures are the same as with narrower counters below that size.
// A field is added to the tables below too (a static_assert says so).
struct ScanCounts {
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
    double decodeClocks = 0;  // decode: ticks opening, decoding, closing files
    double searchClocks = 0;  // search phase: ticks of master gates and group scans
    uint64_t encodedBytesTotal = 0;  // decode: compressed bytes of the decoded files
    uint64_t decodedBytesTotal = 0;  // decode: decoded bytes
    int64_t decodeErrorSum = 0;  // decode: sum of the decoder's result codes
};

// Every field of ScanCounts, by kind, with its name for the messages that
// compare two records.
template <typename Value>
struct ScanCountField {
    const char* name;
    Value ScanCounts::*field;
};
inline constexpr ScanCountField<uint64_t> scanCountsUnsigned[] = {
    {"linesEncountered", &ScanCounts::linesEncountered},       {"horspoolChunkBytes", &ScanCounts::horspoolChunkBytes},
    {"karpRabinChunkBytes", &ScanCounts::karpRabinChunkBytes}, {"maskBytes", &ScanCounts::maskBytes},
    {"encodedBytesTotal", &ScanCounts::encodedBytesTotal},     {"decodedBytesTotal", &ScanCounts::decodedBytesTotal},
};
inline constexpr ScanCountField<int64_t> scanCountsSigned[] = {
    {"maskCalls", &ScanCounts::maskCalls},
    {"exactSearchCalls", &ScanCounts::exactSearchCalls},
    {"karpRabinChunkCalls", &ScanCounts::karpRabinChunkCalls},
    {"horspoolChunkCalls", &ScanCounts::horspoolChunkCalls},
    {"horspoolChunkHits", &ScanCounts::horspoolChunkHits},
    {"maskHits", &ScanCounts::maskHits},
    {"karpRabinChunkHits", &ScanCounts::karpRabinChunkHits},
    {"decodeErrorSum", &ScanCounts::decodeErrorSum},
};
inline constexpr ScanCountField<double> scanCountsClocks[] = {
    {"horspoolChunkClocks", &ScanCounts::horspoolChunkClocks},
    {"karpRabinChunkClocks", &ScanCounts::karpRabinChunkClocks},
    {"maskClocks", &ScanCounts::maskClocks},
    {"decodeClocks", &ScanCounts::decodeClocks},
    {"searchClocks", &ScanCounts::searchClocks},
};
static_assert(sizeof(ScanCounts) ==
                  8 * (std::size(scanCountsUnsigned) + std::size(scanCountsSigned) + std::size(scanCountsClocks)),
              "a field of ScanCounts is missing from its tables");

// Adds every count of `from` to `into`, field by field through the tables.
void AddScanCounts(ScanCounts& into, const ScanCounts& from);

// The run's totals: what its files counted, added at each file's turn, and
// the calendar seconds when the walk started and ended. Held by the run.
struct RunCountersRecord : ScanCounts {
    int64_t runStartTime = 0;
    int64_t runEndTime = 0;
};
