#include <cstring>
#include <vector>

#include "counters/RunCounters.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/ReferenceScan.h"
#include "match/LineScan.h"
#include "match/LineScanInParts.h"

namespace {

// Pattern sets as the prompts would fill them: a master pattern and one group.
const ScanPatterns patternCases[] = {
    {"*take*", "*%take@%*", {"", "", ""}},
    {"*", "*.pdf@", {"pdf", "", ""}},
    {"$$$$$$$$@", "*", {"would", "take", "it"}},
    {"", "*", {"a", "", ""}},
    {"*a*", "#*#", {"\r", "ab", ""}},
    {"########%", "*", {"", "", ""}},
};
constexpr size_t patternCaseCount = sizeof patternCases / sizeof *patternCases;

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// Keeps a pointer into the text, not a copy, so the text must live as long as the collected hits.
void Collect(void* context, const uint8_t* line, uint32_t length)
{
    static_cast<std::vector<ScannedLine>*>(context)->push_back({line, length});
}

// Whether `agrees` holds for every count the line scans add to.
template <class Agrees>
bool EveryScanCount(Agrees agrees)
{
    using R = ScanCounts;
    return agrees(&R::linesEncountered) && agrees(&R::exactSearchCalls) && agrees(&R::maskCalls) &&
           agrees(&R::maskBytes) && agrees(&R::maskHits) && agrees(&R::horspoolChunkCalls) &&
           agrees(&R::horspoolChunkHits) && agrees(&R::horspoolChunkBytes) && agrees(&R::karpRabinChunkCalls) &&
           agrees(&R::karpRabinChunkHits) && agrees(&R::karpRabinChunkBytes);
}

}  // namespace

int FuzzLineScan(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzInput input(data, size);
    const ScanPatterns& patterns = patternCases[input.TakeChoice(patternCaseCount)];
    const OwnedBytes text = input.TakeRest();
    const uint32_t n = text.length;
    const ExpectedScan expected = ReferenceScan(patterns, text.bytes.get(), n);

    // The patterns made ready once, as a run's plan makes them.
    PreparedWildcard master, mainPattern;
    PrepareLinePattern(master, Bytes(patterns.master));
    PrepareLinePattern(mainPattern, Bytes(patterns.main));

    // Every scan below counts on into the one record, as a run's scans do.
    ScanCounts counters;
    if (patterns.master[0]) {
        const uint64_t lines = counters.linesEncountered;
        FUZZ_CHECK(CountMasterHits(text.bytes.get(), master, n, counters) == expected.masterHits);
        FUZZ_CHECK(counters.linesEncountered - lines == expected.lines);
    }

    const ScanCounts before = counters;
    std::vector<ScannedLine> hits;
    const HitSink sink{Collect, &hits};
    NestedPattern typed[nestedPatternCount];
    for (int k = 0; k < nestedPatternCount; ++k)
        typed[k] = {Bytes(patterns.nested[k]), uint32_t(strlen(patterns.nested[k]))};
    const PreparedNested nested = PrepareNested(typed, SearchAlgorithmId::HorspoolBoyerMoore);
    const uint32_t found = ScanPatternGroup(text.bytes.get(), mainPattern, n, sink, nested, counters);
    FUZZ_CHECK(found == expected.hits.size());
    FUZZ_CHECK(hits.size() == expected.hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        FUZZ_CHECK(hits[i].line == expected.hits[i].line && hits[i].length == expected.hits[i].length);
    FUZZ_CHECK(counters.linesEncountered - before.linesEncountered == expected.lines);
    FUZZ_CHECK(counters.exactSearchCalls - before.exactSearchCalls == expected.exactSearchCalls);

    // The statistics passes count every occurrence in the whole text.
    FUZZ_CHECK(counters.horspoolChunkHits - before.horspoolChunkHits == expected.occurrences);
    FUZZ_CHECK(counters.karpRabinChunkHits - before.karpRabinChunkHits == expected.occurrences);

    // Cut into stretches scanned side by side: the same hits and counts.
    const unsigned parts = 2 + data[0] % 7;
    const ScanCounts beforeParts = counters;
    std::vector<ScannedLine> partsHits;
    const uint32_t partsFound = ScanPatternGroupInParts(text.bytes.get(), mainPattern, n, HitSink{Collect, &partsHits},
                                                        nested, counters, parts);
    FUZZ_CHECK(partsFound == found);
    FUZZ_CHECK(partsHits.size() == hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        FUZZ_CHECK(partsHits[i].line == hits[i].line && partsHits[i].length == hits[i].length);
    auto grew = [&](auto field) { return counters.*field - beforeParts.*field == beforeParts.*field - before.*field; };
    FUZZ_CHECK(EveryScanCount(grew));
    if (patterns.master[0]) {
        FUZZ_CHECK(CountMasterHitsInParts(text.bytes.get(), master, n, counters, parts) == expected.masterHits);
    }

    // A stretch at a time, the gate and the group over each stretch before
    // the next, in up to three runs of stretches side by side: the same
    // answers, hits and counts as the whole-text scans.
    const uint32_t stretch = 1 + data[0] % 97;
    const unsigned runs = 1 + data[0] / 97;
    const StretchScanner gate = StretchScanner::Master(master);
    const StretchScanner group = StretchScanner::Group(mainPattern, nested);
    ScanInCacheStretches cached(text.bytes.get(), n, patterns.master[0] ? &gate : nullptr, {&group}, stretch);
    cached.ScanAll(runs);
    if (patterns.master[0]) {
        ScanCounts gateCounters;
        FUZZ_CHECK(cached.CombineGate(gateCounters) == expected.masterHits);
        FUZZ_CHECK(gateCounters.linesEncountered == expected.lines);
    }
    ScanCounts groupCounters;
    std::vector<ScannedLine> cachedHits;
    FUZZ_CHECK(cached.CombineGroup(0, HitSink{Collect, &cachedHits}, groupCounters) == found);
    FUZZ_CHECK(cachedHits.size() == hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        FUZZ_CHECK(cachedHits[i].line == hits[i].line && cachedHits[i].length == hits[i].length);
    auto same = [&](auto field) { return groupCounters.*field == beforeParts.*field - before.*field; };
    FUZZ_CHECK(EveryScanCount(same));
    return 0;
}
