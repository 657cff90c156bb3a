#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "counters/RunCounters.h"
#include "match/LineScan.h"
#include "match/LineScanInParts.h"
#include "platform/WorkerPool.h"
#include "run/HitFiles.h"
#include "run/ListedFileDecode.h"
#include "run/PatternSet.h"
#include "run/SearchPlan.h"

// The searching half of a run: HitFiles and patterns before the walk, the
// master gate and group scans for every decoded file, footers at the end.
//
// A file's search is done by whichever thread decoded it; what it prints,
// writes and counts reaches the console, the HitFiles and the run's totals
// only through the FileTurn, on the walk's thread, at the file's turn.
//
// A search counts into the ScanCounts it is handed, and nowhere else.

// Creates the HitFiles and asks for the patterns, which it puts in
// `answers`. false when a HitFile cannot be created (the message is printed,
// `failure` says which and why; no pattern is asked for).
bool PrepareSearchRun(PatternSetRecord& answers, HitFileOpenFailure& failure);

// Hits per group over the run, and whether the group ever had one. The run
// holds one for each group; the FileTurn writes them at each file's turn,
// FinishSearchRun reads them.
struct GroupRunState {
    int64_t groupHitTotal = 0;
    int32_t groupHadHits = 0;
};
using GroupRunStates = std::array<GroupRunState, patternGroupCount>;

// The run's totals, held by the walk and written only through its FileTurns,
// one file at a time: what the files' decodes and searches counted, the
// groups' hits, and the number of the last hit echoed (hits are numbered
// across the run, in the order they are shown).
struct RunTotals {
    RunCountersRecord counters;
    GroupRunStates groups{};
    uint64_t hitsEchoed = 0;
};

// The one place a listed file's decode and search are added to the run's
// totals, and its search printed and written to the HitFiles. Used on the
// walk's thread only. A search sends it what it finds as it finds it
// (SearchText), or a held search is shown through it at the file's turn
// (ShowHeldSearch); a search held away from its turn goes to an output of
// the same shape that keeps it (SearchFileAhead).
class FileTurn {
public:
    FileTurn(const SearchPlan& plan, RunTotals& totals) : plan_(plan), totals_(totals) {}

    const SearchPlan& plan() const { return plan_; }

    // The file's decode: its counts. The decode clocks are kept at 1 or more,
    // since the throughput lines divide by them.
    void AddDecode(const DecodedFile& decoded);

    ScanCounts& Counters() { return totals_.counters; }
    void GateBegins();
    void GateEnds(bool open, int32_t ticks);
    void GroupBegins(int k);
    HitSink GroupHits(int k);
    // false: the search goes no further (never, at the turn).
    bool GroupEnds(int k, uint32_t hits, int32_t ticks);

    // A search that was timed elsewhere: its span and its counters.
    void AddHeldSearch(int32_t ticks) { totals_.counters.searchClocks += double(ticks); }
    void AddCounts(const ScanCounts& counts) { AddScanCounts(totals_.counters, counts); }

private:
    // Numbers a hit of the group being shown, echoes it and writes it to
    // the group's HitFile (a HitSink's emit; the context is the turn).
    static void EchoHit(void* turn, const uint8_t* line, uint32_t length);

    const SearchPlan& plan_;
    RunTotals& totals_;
    int32_t spanStart_ = 0;
    int group_ = 0;  // the group being shown
};

// Gates one decoded text with the master pattern and scans it for each
// entered pattern group of the turn's plan, on the processors `pool` can
// lend, at the file's turn.
void SearchText(const uint8_t* text, uint32_t decodedLength, WorkerPool& pool, FileTurn& turn);

// One group's scan, held: its hit lines copied, so that the text can go.
struct HeldGroupScan {
    uint32_t hits = 0;
    std::string lines;  // the hit lines, one after another, without LFs
    std::vector<uint32_t> lengths;  // each hit line's length, in order
    int32_t ticks = 0;  // the scan's span
};

// One listed file's search done away from its turn (on the thread that
// decoded it): everything the turn prints, writes and counts.
struct FileSearch {
    bool gateRan = false;  // the master pattern was entered
    bool gateOpen = true;  // some line matched it: the groups were scanned
    int32_t gateTicks = 0;
    HeldGroupScan group[patternGroupCount];
    ScanCounts counters;  // what the scans counted
    uint64_t heldBytes = 0;  // bytes of hit lines held, as reserved
};

// The scans a search runs over one text: the master pattern's line count,
// then each entered group's, its hits to the sink in line order. Each adds
// what it counts to `counters`, as one scan over the whole text would.
struct TextScans {
    uint32_t (*gate)(void* context, ScanCounts& counters);
    uint32_t (*group)(void* context, int k, const HitSink& sink, ScanCounts& counters);
    void* context;
};

// Runs SearchText for `plan` into `held`, printing and writing nothing.
// reserve(bytes) is asked for room before hit lines are held (a line takes
// its length and 4 bytes); when it refuses, the search ends with that
// group's scan and returns false. held.heldBytes is what it reserved,
// whatever the outcome (an exception included).
bool SearchFileAhead(const SearchPlan& plan, const uint8_t* text, uint32_t decodedLength, WorkerPool& pool,
                     FileSearch& held, const std::function<bool(uint64_t)>& reserve);
// The same with the text's scans done by `scans`.
bool SearchFileAhead(const SearchPlan& plan, const TextScans& scans, FileSearch& held,
                     const std::function<bool(uint64_t)>& reserve);

// At the file's turn: what SearchText would have sent to the FileTurn.
void ShowHeldSearch(const FileSearch& held, FileTurn& turn);

// Closes the HTML of every HitFile whose group had hits during the run.
void FinishSearchRun(const GroupRunStates& groups);
