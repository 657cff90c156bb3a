#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/MemoryFiles.h"
#include "fuzz/ReferenceScan.h"
#include "fuzz/SilencedStdout.h"
#include "fuzz/SplitInput.h"
#include "run/HitFiles.h"
#include "run/PatternSet.h"
#include "run/RunCounters.h"
#include "run/SearchPhase.h"

namespace {

// The example run's answers (examples/patterns.in): a master pattern and
// four groups, one of them with three nested patterns.
const ScanPatterns groups[4] = {
    {"*take*", "*%take@%*", {"", "", ""}},
    {"*take*", "*.pdf@", {"pdf", "", ""}},
    {"*take*", "$$$$$$$$@", {"", "", ""}},
    {"*take*", "*", {"would", "take", "it"}},
};

void SetAnswer(PatternAnswer& answer, const char* text)
{
    answer.length = uint32_t(strlen(text));
    memcpy(answer.text, text, answer.length + 1);
}

void SetPatternSet()
{
    PatternSet = {};
    SetAnswer(PatternSet.masterPattern, groups[0].master);
    for (int k = 0; k < 4; ++k) {
        SetAnswer(PatternSet.group[k].mainPattern, groups[k].main);
        for (int j = 0; j < 3; ++j)
            SetAnswer(PatternSet.group[k].nestedPattern[j], groups[k].nested[j]);
    }
}

}  // namespace

int FuzzSearchPhase(const uint8_t* data, size_t size)
{
    const OwnedBytes text = CopyBytes(data, size);
    const uint32_t n = text.length;

    const PatternSetRecord savedPatterns = PatternSet;
    FILE* savedHitFiles[4];
    memcpy(savedHitFiles, hitFiles, sizeof savedHitFiles);
    SetPatternSet();
    CaptureSink sinks[4];
    for (int k = 0; k < 4; ++k) {
        sinks[k].room = uint64_t(1) << 40;
        hitFiles[k] = OpenCaptureSink(sinks[k]);
        FUZZ_CHECK(hitFiles[k] != nullptr);
    }
    GroupRunState before[4];
    memcpy(before, groupRunState, sizeof before);
    const uint64_t sequence = RunCounters.hitSequence;
    {
        SilencedStdout silenced;
        SearchDecodedFile(text.bytes.get(), n);
    }
    for (int k = 0; k < 4; ++k)
        fclose(hitFiles[k]);
    memcpy(hitFiles, savedHitFiles, sizeof savedHitFiles);
    PatternSet = savedPatterns;

    // A file with no master hit is searched no further; otherwise each
    // group's HitFile receives its hits, each line and an LF, and the group's
    // running total grows by their number.
    const bool gated = ReferenceScan(groups[0], text.bytes.get(), n).masterHits == 0;
    uint64_t allHits = 0;
    for (int k = 0; k < 4; ++k) {
        std::string records;
        int64_t hits = 0;
        if (!gated) {
            for (const ScannedLine& hit : ReferenceScan(groups[k], text.bytes.get(), n).hits) {
                records.append(reinterpret_cast<const char*>(hit.line), hit.length);
                records += '\n';
                ++hits;
            }
        }
        FUZZ_CHECK(std::string(sinks[k].taken.begin(), sinks[k].taken.end()) == records);
        FUZZ_CHECK(groupRunState[k].groupHitTotal - before[k].groupHitTotal == hits);
        const int32_t hadHits = before[k].groupHadHits || groupRunState[k].groupHitTotal != 0;
        FUZZ_CHECK(groupRunState[k].groupHadHits == hadHits);
        allHits += uint64_t(hits);
    }
    FUZZ_CHECK(RunCounters.hitSequence - sequence == allHits);
    return 0;
}
