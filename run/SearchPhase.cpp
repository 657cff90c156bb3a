#include "run/SearchPhase.h"

#include <cstdio>

#include "match/LineScan.h"
#include "platform/Clock.h"
#include "run/HitFiles.h"
#include "counters/NumberFormat.h"
#include "run/PatternSet.h"
#include "counters/RunCounters.h"

GroupRunState groupRunState[4];

namespace {

const uint8_t* Bytes(const PatternAnswer& answer)
{
    return reinterpret_cast<const uint8_t*>(answer.text);
}

void AddSpan(int32_t t0)
{
    RunCounters.searchClocks += double(ClockSpan(t0, ProgramClock()));
}

void ScanGroup(int k, const uint8_t* text, uint32_t decodedLength)
{
    const PatternGroup& group = PatternSet.group[k];
    int32_t t0 = ProgramClock();
    printf("Doing SEARCH for Pattern%d at once and flushing hit-sentences ...\n", k + 1);
    HitSink sink{EmitHitRecord, hitFiles[k]};
    uint32_t hits = ScanPatternGroup(
        text, Bytes(group.mainPattern), decodedLength, sink,
        Bytes(group.nestedPattern[0]), group.nestedPattern[0].length,
        Bytes(group.nestedPattern[1]), group.nestedPattern[1].length,
        Bytes(group.nestedPattern[2]), group.nestedPattern[2].length);
    GroupRunState& state = groupRunState[k];
    state.groupHitTotal += hits;
    if (state.groupHitTotal != 0)
        state.groupHadHits = 1;
    char totalText[27];
    const char* total = FormatGrouped(uint64_t(state.groupHitTotal), totalText, 10);
    if (group.nestedPattern[0].length != 0)
        printf("Found %s case-sensitive and unexact matches(hits), so far.\n", total);
    else
        printf("Found %s case-insensitive and unexact matches(hits), so far.\n", total);
    AddSpan(t0);
}

}  // namespace

bool PrepareSearchRun()
{
    if (!OpenHitFiles())
        return false;
    EnterPatternSet();
    return true;
}

void SearchDecodedFile(const uint8_t* text, uint32_t decodedLength)
{
    if (PatternSet.masterPattern.length != 0) {
        int32_t t0 = ProgramClock();
        printf("Doing SEARCH for Master-pattern ...\n");
        uint32_t masterHits = CountMasterHits(text, Bytes(PatternSet.masterPattern), decodedLength);
        AddSpan(t0);
        if (masterHits == 0)
            return;
    }
    for (int k = 0; k < 4; ++k) {
        if (PatternSet.group[k].mainPattern.length != 0)
            ScanGroup(k, text, decodedLength);
    }
}

void FinishSearchRun()
{
    for (int k = 0; k < 4; ++k) {
        if (groupRunState[k].groupHadHits)
            WriteHitFileFooter(hitFiles[k]);
    }
}
