#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/SummaryCounters.h"
#include "run/PatternSet.h"

// Writes the console log of one run over the whole ListFile from the logs of
// its shards, taken one by one in list order. Each log is read as a stream,
// one line at a time:
//
//     help screen, "Allocated memory ..."    the same in every shard: written once
//     "Size of input file ...: N"            N becomes the whole ListFile's size
//     the pattern prompts                     the same in every shard: written once
//     the walk                                hit numbers and "so far" totals
//                                             continued, entry names as listed
//     the summary and the status line         summed, printed once at the end
//
// A shard that ended with status 1 ends the merged run with its last line,
// and so does one stopped by Esc, with the summary after it.
class MergedConsoleLog {
public:
    MergedConsoleLog(FILE* out, uint64_t listSize);

    // One shard's log, its exit status, its entries as its own ListFile gives
    // them and the same entries as the whole ListFile wrote them. false, with
    // the reason in `error`, when the log is not that of a whole shard run.
    bool TakeShard(FILE* log, int status, const std::vector<std::string>& shardEntries,
                   const std::vector<std::string>& listedEntries, std::string& error);

    // True once a shard has ended the merged run; later shards are not taken.
    bool ended() const { return ended_; }
    // True when the merged run ends with the summary (not on a failure).
    bool endsNormally() const { return exitStatus_ != 1; }
    // A group's hits over the shards taken so far (k = 0 to 3).
    int64_t groupHitTotal(int k) const { return groupHitTotal_[k]; }
    // The hits a shard had in group k, from its last "so far" total.
    int64_t lastShardGroupHits(int k) const { return lastShardGroupHits_[k]; }
    // Hits echoed and listed files processed over the shards taken so far.
    uint64_t hits() const { return hitsBefore_; }
    uint64_t filesProcessed() const { return filesProcessed_; }

    // Prints the summary and the status line when the run ended normally and
    // returns the exit status one run would give.
    int Finish();

private:
    class Shard;

    // A shard's help screen and prompts.
    bool TakeHeadAndPrompts(const std::string& head, const std::string& prompts, std::string& error);

    // The merged log is gathered here and written in large pieces.
    void Put(std::string_view bytes);
    void Flush();
    static constexpr size_t pendingLimit = 1 << 20;
    std::string pending_;

    FILE* out_;
    uint64_t listSize_;
    bool headWritten_ = false;
    std::string head_;  // everything before the size line, as the first shard has it
    std::string prompts_;  // the prompt block, as the first shard has it
    uint64_t hitsBefore_ = 0;  // hits of the shards taken so far
    uint64_t filesProcessed_ = 0;  // their "Processing" lines
    int64_t groupHitTotal_[patternGroupCount] = {};
    int64_t lastShardGroupHits_[patternGroupCount] = {};
    SummaryCounters summary_;
    std::string statusLine_;  // of the last shard, or of the first that ended with 13
    bool ended_ = false;
    int exitStatus_ = 0;
};
