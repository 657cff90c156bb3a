#include "run/SearchPhase.h"

#include <cstdio>

#include "counters/NumberFormat.h"
#include "match/LineScanInParts.h"
#include "platform/Clock.h"
#include "run/HitFiles.h"
#include "run/IdleCores.h"
#include "run/PatternSet.h"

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

bool GateEntered()
{
    return PatternSet.masterPattern.length != 0;
}

bool GroupEntered(int k)
{
    return PatternSet.group[k].mainPattern.length != 0;
}

void PrintGateMessage()
{
    printf("Doing SEARCH for Master-pattern ...\n");
}

void PrintGroupAnnouncement(int k)
{
    printf("Doing SEARCH for Pattern%d at once and flushing hit-sentences ...\n", k + 1);
}

// Adds a file's hits to the group's run total and prints that total.
void CloseGroup(int k, uint32_t hits)
{
    GroupRunState& state = groupRunState[k];
    state.groupHitTotal += hits;
    if (state.groupHitTotal != 0)
        state.groupHadHits = 1;
    char totalText[27];
    const char* total = FormatGrouped(uint64_t(state.groupHitTotal), totalText, 10);
    if (PatternSet.group[k].nestedPattern[0].length != 0)
        printf("Found %s case-sensitive and unexact matches(hits), so far.\n", total);
    else
        printf("Found %s case-insensitive and unexact matches(hits), so far.\n", total);
}

// The scanners, on idle processors too when the text is big enough.
uint32_t GateHits(const uint8_t* text, uint32_t decodedLength)
{
    unsigned borrowed = 0;
    const unsigned parts = SearchStretches(decodedLength, borrowed);
    const uint32_t hits = CountMasterHitsInParts(text, Bytes(PatternSet.masterPattern), decodedLength, parts);
    idleCores.GiveBack(borrowed);
    return hits;
}

uint32_t GroupHits(int k, const uint8_t* text, uint32_t decodedLength, const HitSink& sink)
{
    const PatternGroup& group = PatternSet.group[k];
    unsigned borrowed = 0;
    const unsigned parts = SearchStretches(decodedLength, borrowed);
    const uint32_t hits = ScanPatternGroupInParts(
        text, Bytes(group.mainPattern), decodedLength, sink, Bytes(group.nestedPattern[0]),
        group.nestedPattern[0].length, Bytes(group.nestedPattern[1]), group.nestedPattern[1].length,
        Bytes(group.nestedPattern[2]), group.nestedPattern[2].length, parts);
    idleCores.GiveBack(borrowed);
    return hits;
}

// Copies each hit line into the group's held scan while reserve allows.
// Room is reserved 64 KiB at a time, so that files of many hits do not ask
// for every line.
struct HoldingSink {
    HeldGroupScan* scan;
    HeldFileSearch* held;
    const std::function<bool(uint64_t)>* reserve;
    uint64_t* room;  // reserved and not yet used, for the whole file
    bool refused = false;

    static void Hold(void* context, const uint8_t* line, uint32_t length)
    {
        auto* self = static_cast<HoldingSink*>(context);
        if (self->refused)
            return;
        const uint64_t bytes = uint64_t(length) + sizeof(uint32_t);
        if (*self->room < bytes) {
            const uint64_t more = bytes > reserveStep ? bytes : reserveStep;
            if (!(*self->reserve)(more)) {
                self->refused = true;
                return;
            }
            self->held->heldBytes += more;
            *self->room += more;
        }
        *self->room -= bytes;
        self->scan->lines.append(reinterpret_cast<const char*>(line), length);
        self->scan->lengths.push_back(length);
    }

    static constexpr uint64_t reserveStep = 64 << 10;
};

// While a search runs, the processor it runs on is not idle.
struct Searching {
    Searching() { idleCores.SearchBegins(); }
    ~Searching() { idleCores.SearchEnds(); }
};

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
    Searching searching;
    if (GateEntered()) {
        int32_t t0 = ProgramClock();
        PrintGateMessage();
        uint32_t masterHits = GateHits(text, decodedLength);
        AddSpan(t0);
        if (masterHits == 0)
            return;
    }
    for (int k = 0; k < 4; ++k) {
        if (!GroupEntered(k))
            continue;
        int32_t t0 = ProgramClock();
        PrintGroupAnnouncement(k);
        uint32_t hits = GroupHits(k, text, decodedLength, HitSink{EmitHitRecord, hitFiles[k]});
        CloseGroup(k, hits);
        AddSpan(t0);
    }
}

bool SearchFileAhead(const uint8_t* text, uint32_t decodedLength, HeldFileSearch& held,
                     const std::function<bool(uint64_t)>& reserve)
{
    Searching searching;
    RunCountersRecord* const outer = scanCounters;
    scanCounters = &held.counters;
    bool complete = true;
    uint64_t room = 0;
    if (GateEntered()) {
        held.gateRan = true;
        int32_t t0 = ProgramClock();
        held.gateOpen = GateHits(text, decodedLength) != 0;
        held.gateTicks = ClockSpan(t0, ProgramClock());
    }
    for (int k = 0; held.gateOpen && complete && k < 4; ++k) {
        if (!GroupEntered(k))
            continue;
        HeldGroupScan& scan = held.group[k];
        HoldingSink holding{&scan, &held, &reserve, &room};
        int32_t t0 = ProgramClock();
        scan.hits = GroupHits(k, text, decodedLength, HitSink{HoldingSink::Hold, &holding});
        scan.ticks = ClockSpan(t0, ProgramClock());
        complete = !holding.refused;
    }
    scanCounters = outer;
    return complete;
}

void ReplayFileSearch(const HeldFileSearch& held)
{
    AddRunCounts(RunCounters, held.counters);
    if (held.gateRan) {
        PrintGateMessage();
        RunCounters.searchClocks += double(held.gateTicks);
        if (!held.gateOpen)
            return;
    }
    for (int k = 0; k < 4; ++k) {
        if (!GroupEntered(k))
            continue;
        const HeldGroupScan& scan = held.group[k];
        int32_t t0 = ProgramClock();
        PrintGroupAnnouncement(k);
        const auto* line = reinterpret_cast<const uint8_t*>(scan.lines.data());
        for (uint32_t length : scan.lengths) {
            WriteHitRecord(line, length, hitFiles[k]);
            line += length;
        }
        CloseGroup(k, scan.hits);
        // The scan's own span, and the output's here.
        RunCounters.searchClocks += double(scan.ticks);
        AddSpan(t0);
    }
}

void FinishSearchRun()
{
    for (int k = 0; k < 4; ++k) {
        if (groupRunState[k].groupHadHits)
            WriteHitFileFooter(hitFiles[k]);
    }
}
