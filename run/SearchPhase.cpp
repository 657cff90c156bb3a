#include "run/SearchPhase.h"

#include <cstdio>
#include <new>
#include <optional>

#include "console/ConsoleLines.h"
#include "match/LineScanInParts.h"
#include "platform/Clock.h"
#include "run/HitFiles.h"
#include "run/LentStretches.h"

namespace {

void IgnoreHit(void*, const uint8_t*, uint32_t) {}

// A text is scanned in stretches of this size, each by the gate and every
// group while it is in the processor's cache (half of the 512 KiB of level 2
// cache of the processors measured), when it has at least two of them.
constexpr uint32_t cacheStretchBytes = 256u << 10;

// The gate and the groups, scanned a stretch at a time, in `parts` runs of
// stretches side by side.
struct CacheStretchScans {
    explicit CacheStretchScans(const SearchPlan& plan) : plan(plan), gate(plan.GateScanner()) {}

    const SearchPlan& plan;
    StretchScanner gate;
    std::vector<StretchScanner> groups;
    std::optional<ScanInCacheStretches> scans;

    // false when memory is refused on the way: nothing is scanned then.
    bool Scan(const uint8_t* text, uint32_t length, WorkerPool& pool, unsigned parts)
    {
        try {
            std::vector<const StretchScanner*> entered;
            groups.reserve(patternGroupCount);
            for (int k = 0; k < patternGroupCount; ++k) {
                groups.push_back(plan.GroupScanner(k));
                entered.push_back(plan.GroupEntered(k) ? &groups.back() : nullptr);
            }
            scans.emplace(text, length, plan.GateEntered() ? &gate : nullptr, std::move(entered), cacheStretchBytes);
            ScanRunsSideBySide(pool, *scans, scans->LayOut(parts));
            return true;
        } catch (const std::bad_alloc&) {
            scans.reset();
            return false;
        }
    }
};

// The scans over the whole text: all of them a cache-sized stretch at a
// time, in runs side by side on the processors `pool` lends at the first
// scan (each scan over the whole text side by side, reading it from memory
// every time: the 8 files of bench/search_run.py's heavy set on 15
// processors, 6 runs, median 0.41 s, 0.39 s now, best 0.38 s either way, the
// processor time 2.83 s, 2.76 s now); a text of fewer stretches, or one whose
// stretches' records memory refused, in parts side by side for each scan.
struct ScansInParts {
    const SearchPlan& plan;
    const uint8_t* text;
    uint32_t length;
    WorkerPool& pool;
    std::optional<CacheStretchScans> cached{};
    bool chosen = false;

    // The cache stretches' scans, if they are the way, done at the first scan.
    const ScanInCacheStretches* InCacheStretches()
    {
        if (!chosen) {
            chosen = true;
            if (length / cacheStretchBytes >= 2) {
                const StretchLoan loan(pool, length);
                cached.emplace(plan);
                if (!cached->Scan(text, length, pool, loan.stretches()))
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
        const StretchLoan loan(self.pool, self.length);
        StretchedScan scan(self.text, self.length, StretchScanner::Master(self.plan.MasterPattern()), loan.stretches());
        return ScanSideBySide(self.pool, scan, HitSink{IgnoreHit, nullptr}, counters);
    }
    static uint32_t Group(void* context, int k, const HitSink& sink, ScanCounts& counters)
    {
        auto& self = *static_cast<ScansInParts*>(context);
        if (const ScanInCacheStretches* inCache = self.InCacheStretches())
            return inCache->CombineGroup(size_t(k), sink, counters);
        const StretchLoan loan(self.pool, self.length);
        StretchedScan scan(self.text, self.length, StretchScanner::Group(self.plan.MainPattern(k), self.plan.Nested(k)),
                           loan.stretches());
        return ScanSideBySide(self.pool, scan, sink, counters);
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
    // Once set, the group's remaining lines are dropped while its scan runs to the end; GroupEnds
    // then stops the search.
    bool refused = false;

    static void Hold(void* context, const uint8_t* line, uint32_t length)
    {
        auto* self = static_cast<HoldingSink*>(context);
        if (self->refused)
            return;
        // A line costs its text plus its entry in lengths: 100 bytes of text take 104.
        const uint64_t bytes = uint64_t(length) + sizeof(uint32_t);
        if (*self->room < bytes) {
            // What is left of the room is kept and added to. With 50 bytes left and 104 needed,
            // 65536 more are reserved and 65482 remain afterwards. A line that needs more than one
            // step reserves its full cost at once.
            const uint64_t more = bytes > reserveStep ? bytes : reserveStep;
            if (!(*self->reserve)(more)) {
                self->refused = true;
                return;
            }
            // Counts what was reserved, not what was used, because SearchAhead::Take subtracts
            // this figure from the bytes held.
            self->held->heldBytes += more;
            *self->room += more;
        }
        *self->room -= bytes;
        // Lines are packed without a separator, so lengths, kept in the same order, is what tells
        // them apart at the replay.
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
    // Starts true: a search whose gate stays closed holds no lines, yet is complete and need not
    // be repeated at its turn.
    bool complete_ = true;
};

// The search itself, for a FileTurn or a HeldOutput.
template <typename Output>
void Search(const SearchPlan& plan, const TextScans& scans, Output& output)
{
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

void SearchText(const uint8_t* text, uint32_t decodedLength, WorkerPool& pool, FileTurn& turn)
{
    ScansInParts scans{turn.plan(), text, decodedLength, pool};
    Search(turn.plan(), scans.Scans(), turn);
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
    PrintGroupSearch(stdout, k);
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
    PrintGroupTotal(stdout, uint64_t(state.groupHitTotal), plan_.CaseSensitive(k));
    totals_.counters.searchClocks += double(ClockSpan(spanStart_, ProgramClock()));
    return true;
}

bool SearchFileAhead(const SearchPlan& plan, const uint8_t* text, uint32_t decodedLength, WorkerPool& pool,
                     FileSearch& held, const std::function<bool(uint64_t)>& reserve)
{
    ScansInParts scans{plan, text, decodedLength, pool};
    return SearchFileAhead(plan, scans.Scans(), held, reserve);
}

bool SearchFileAhead(const SearchPlan& plan, const TextScans& scans, FileSearch& held,
                     const std::function<bool(uint64_t)>& reserve)
{
    HeldOutput output(held, reserve);
    Search(plan, scans, output);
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
        // A group without a hit in the whole run gets no footer.
        if (groups[k].groupHadHits)
            WriteHitFileFooter(hitFiles[k]);
    }
}
