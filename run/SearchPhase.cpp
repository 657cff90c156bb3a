#include "run/SearchPhase.h"

#include <cstdio>
#include <new>
#include <optional>

#include "counters/ConsoleLines.h"
#include "counters/NumberFormat.h"
#include "match/LineScanInParts.h"
#include "platform/Clock.h"
#include "run/HitFiles.h"

namespace {

// A text searched on one thread is scanned in stretches of this size, each
// by the gate and every group while it is in the processor's cache (half of
// the 512 KiB of level 2 cache of the processors measured), when it has at
// least two of them.
constexpr uint32_t cacheStretchBytes = 256u << 10;

// The gate and the groups, scanned a stretch at a time on this thread.
struct CacheStretchScans {
    explicit CacheStretchScans(const SearchPlan& plan) : plan(plan), gate(plan.GateScanner()) {}

    const SearchPlan& plan;
    StretchScanner gate;
    std::vector<StretchScanner> groups;
    std::optional<ScanInCacheStretches> scans;

    // false when memory is refused on the way: nothing is scanned then.
    bool Scan(const uint8_t* text, uint32_t length)
    {
        try {
            std::vector<const StretchScanner*> entered;
            groups.reserve(patternGroupCount);
            for (int k = 0; k < patternGroupCount; ++k) {
                groups.push_back(plan.GroupScanner(k));
                entered.push_back(plan.GroupEntered(k) ? &groups.back() : nullptr);
            }
            scans.emplace(text, length, plan.GateEntered() ? &gate : nullptr, std::move(entered), cacheStretchBytes);
            scans->ScanAll();
            return true;
        } catch (const std::bad_alloc&) {
            scans.reset();
            return false;
        }
    }
};

// The scans over the whole text: in stretches side by side on the processors
// `cores` lends at each scan, or, when none is idle at the first scan, all of
// them a cache-sized stretch at a time on this thread.
struct ScansInParts {
    const SearchPlan& plan;
    const uint8_t* text;
    uint32_t length;
    IdleCores& cores;
    std::optional<CacheStretchScans> cached{};
    bool chosen = false;

    // The cache stretches' scans, if they are the way, done at the first scan.
    const ScanInCacheStretches* InCacheStretches()
    {
        if (!chosen) {
            chosen = true;
            if (length / cacheStretchBytes >= 2 && IdleCoreLoan(cores, length).stretches() == 1) {
                cached.emplace(plan);
                if (!cached->Scan(text, length))
                    cached.reset();
            }
        }
        return cached ? &*cached->scans : nullptr;
    }

    static uint32_t Gate(void* context, ScanCounts& counters)
    {
        auto& self = *static_cast<ScansInParts*>(context);
        if (const ScanInCacheStretches* inCache = self.InCacheStretches())
            return inCache->CombineGate(counters);
        const IdleCoreLoan loan(self.cores, self.length);
        return CountMasterHitsInParts(self.text, self.plan.MasterPattern(), self.length, counters, loan.stretches());
    }
    static uint32_t Group(void* context, int k, const HitSink& sink, ScanCounts& counters)
    {
        auto& self = *static_cast<ScansInParts*>(context);
        if (const ScanInCacheStretches* inCache = self.InCacheStretches())
            return inCache->CombineGroup(size_t(k), sink, counters);
        const IdleCoreLoan loan(self.cores, self.length);
        return ScanPatternGroupInParts(self.text, self.plan.MainPattern(k), self.length, sink, self.plan.Nested(k),
                                       counters, loan.stretches());
    }
    TextScans Scans() { return TextScans{Gate, Group, this}; }
};

// Copies each hit line into the group's held scan while reserve allows.
// Room is reserved 64 KiB at a time, so that files of many hits do not ask
// for every line.
struct HoldingSink {
    HeldGroupScan* scan;
    FileSearch* held;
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

// A search held for its turn, in the shape of a FileTurn.
class HeldOutput {
public:
    HeldOutput(FileSearch& held, const std::function<bool(uint64_t)>& reserve) : held_(held), reserve_(reserve) {}

    ScanCounts& Counters() { return held_.counters; }
    void GateBegins() { held_.gateRan = true; }
    void GateEnds(bool open, int32_t ticks)
    {
        held_.gateOpen = open;
        held_.gateTicks = ticks;
    }
    void GroupBegins(int k) { holding_ = HoldingSink{&held_.group[k], &held_, &reserve_, &room_}; }
    HitSink GroupHits(int) { return HitSink{HoldingSink::Hold, &holding_}; }
    bool GroupEnds(int k, uint32_t hits, int32_t ticks)
    {
        held_.group[k].hits = hits;
        held_.group[k].ticks = ticks;
        complete_ = !holding_.refused;
        return complete_;
    }

    // Every hit line of every group scanned is held.
    bool complete() const { return complete_; }

private:
    FileSearch& held_;
    const std::function<bool(uint64_t)>& reserve_;
    uint64_t room_ = 0;
    HoldingSink holding_{};
    bool complete_ = true;
};

// The search itself, for a FileTurn or a HeldOutput.
template <typename Output>
void Search(const SearchPlan& plan, const TextScans& scans, IdleCores& cores, Output& output)
{
    const SearchOnThisCore searching(cores);
    ScanCounts& counters = output.Counters();
    if (plan.GateEntered()) {
        output.GateBegins();
        const int32_t t0 = ProgramClock();
        const bool open = scans.gate(scans.context, counters) != 0;
        output.GateEnds(open, ClockSpan(t0, ProgramClock()));
        if (!open)
            return;
    }
    for (int k = 0; k < patternGroupCount; ++k) {
        if (!plan.GroupEntered(k))
            continue;
        output.GroupBegins(k);
        const int32_t t0 = ProgramClock();
        const uint32_t hits = scans.group(scans.context, k, output.GroupHits(k), counters);
        if (!output.GroupEnds(k, hits, ClockSpan(t0, ProgramClock())))
            return;
    }
}

}  // namespace

bool PrepareSearchRun(PatternSetRecord& answers, HitFileOpenFailure& failure)
{
    if (!OpenHitFiles(&failure))
        return false;
    answers = EnterPatternSet();
    return true;
}

void SearchText(const uint8_t* text, uint32_t decodedLength, IdleCores& cores, FileTurn& turn)
{
    ScansInParts scans{turn.plan(), text, decodedLength, cores};
    Search(turn.plan(), scans.Scans(), cores, turn);
}

// The span of a gate or a group runs from before its first line to after
// its last; at the turn of a held search, the scan's own span is added.
void FileTurn::GateBegins()
{
    spanStart_ = ProgramClock();
    PrintLine(stdout, masterSearchLine);
}

void FileTurn::AddDecode(const DecodedFile& decoded)
{
    ScanCounts& counters = totals_.counters;
    counters.decodeErrorSum += decoded.result;
    counters.decodeClocks += double(decoded.decodeTicks);
    if (counters.decodeClocks == 0)
        counters.decodeClocks = 1;
    counters.encodedBytesTotal += decoded.compressedLength;
    // The search covers what this decode placed in memory, never the
    // header's claim or an earlier file's text.
    counters.decodedBytesTotal += decoded.deliveredSize;
}

void FileTurn::GateEnds(bool, int32_t)
{
    totals_.counters.searchClocks += double(ClockSpan(spanStart_, ProgramClock()));
}

void FileTurn::GroupBegins(int k)
{
    spanStart_ = ProgramClock();
    const char number[] = {char('1' + k), '\0'};
    PrintLine(stdout, groupSearchLine, number);
}

HitSink FileTurn::GroupHits(int k)
{
    group_ = k;
    return HitSink{EchoHit, this};
}

void FileTurn::EchoHit(void* context, const uint8_t* line, uint32_t length)
{
    auto& turn = *static_cast<FileTurn*>(context);
    WriteHitRecord(++turn.totals_.hitsEchoed, line, length, hitFiles[turn.group_]);
}

// Adds a file's hits to the group's run total and prints that total.
bool FileTurn::GroupEnds(int k, uint32_t hits, int32_t)
{
    GroupRunState& state = totals_.groups[k];
    state.groupHitTotal += hits;
    if (state.groupHitTotal != 0)
        state.groupHadHits = 1;
    char totalText[27];
    const char* total = FormatGrouped(uint64_t(state.groupHitTotal), totalText, 10);
    PrintLine(stdout, plan_.CaseSensitive(k) ? groupTotalSensitiveLine : groupTotalInsensitiveLine, total);
    totals_.counters.searchClocks += double(ClockSpan(spanStart_, ProgramClock()));
    return true;
}

bool SearchFileAhead(const SearchPlan& plan, const uint8_t* text, uint32_t decodedLength, IdleCores& cores,
                     FileSearch& held, const std::function<bool(uint64_t)>& reserve)
{
    ScansInParts scans{plan, text, decodedLength, cores};
    return SearchFileAhead(plan, scans.Scans(), cores, held, reserve);
}

bool SearchFileAhead(const SearchPlan& plan, const TextScans& scans, IdleCores& cores, FileSearch& held,
                     const std::function<bool(uint64_t)>& reserve)
{
    HeldOutput output(held, reserve);
    Search(plan, scans, cores, output);
    return output.complete();
}

void ShowHeldSearch(const FileSearch& held, FileTurn& turn)
{
    turn.AddCounts(held.counters);
    if (held.gateRan) {
        turn.GateBegins();
        turn.GateEnds(held.gateOpen, held.gateTicks);
        turn.AddHeldSearch(held.gateTicks);
        if (!held.gateOpen)
            return;
    }
    for (int k = 0; k < patternGroupCount; ++k) {
        if (!turn.plan().GroupEntered(k))
            continue;
        const HeldGroupScan& scan = held.group[k];
        turn.GroupBegins(k);
        const HitSink sink = turn.GroupHits(k);
        const auto* line = reinterpret_cast<const uint8_t*>(scan.lines.data());
        for (uint32_t length : scan.lengths) {
            sink.emit(sink.context, line, length);
            line += length;
        }
        turn.GroupEnds(k, scan.hits, scan.ticks);
        turn.AddHeldSearch(scan.ticks);
    }
}

void FinishSearchRun(const GroupRunStates& groups)
{
    for (int k = 0; k < patternGroupCount; ++k) {
        if (groups[k].groupHadHits)
            WriteHitFileFooter(hitFiles[k]);
    }
}
