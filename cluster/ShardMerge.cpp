#include "cluster/ShardMerge.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "cluster/ChildProcess.h"
#include "cluster/ClusterLayout.h"
#include "cluster/MergedConsoleLog.h"
#include "cluster/MergedHitFile.h"
#include "cluster/ShardSplit.h"
#include "platform/MachineLimits.h"
#include "platform/WorkerPool.h"
#include "run/ListFileEntry.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> EntriesOf(const fs::path& listFile, bool& readable)
{
    std::ifstream in(listFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets the fail bit without end of file and so gives false, while an empty file
    // still counts as readable.
    readable = bool(in) || in.eof();
    return ListFileEntries(bytes);
}

std::string ShardList(const std::vector<unsigned>& shards)
{
    std::string text;
    for (unsigned shard : shards)
        text += (text.empty() ? "" : ", ") + std::to_string(shard);
    return text;
}

// What is wrong in which shard (0 for shard 1); none found while shard is npos.
struct ShardFault {
    size_t shard = std::string::npos;
    std::string why;
    bool found() const { return shard != std::string::npos; }
};

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Which shards the merge needs: all of them, up to the first that ended
// with status 1, since one run stops there. false when one is missing or failed.
bool ShardsToMerge(const fs::path& dir, unsigned shardCount, std::vector<int>& statuses, std::string& error)
{
    std::vector<unsigned> missing, failed;
    std::string failures;
    for (unsigned s = 1; s <= shardCount; ++s) {
        fs::path folder = layout::ShardFolder(dir, s, shardCount);
        int status;
        if (!ReadShardStatus(folder, status)) {
            missing.push_back(s);
            continue;
        }
        if (status != 0 && status != 1 && status != 13) {
            failed.push_back(s);
            failures += " shard " + std::to_string(s) + " ended with status " + std::to_string(status) + ";";
            continue;
        }
        statuses.push_back(status);
        if (status == 1 && missing.empty() && failed.empty())
            break;
    }
    if (missing.empty() && failed.empty())
        return true;
    error = "can't merge " + dir.string() + ":";
    if (!missing.empty())
        error += " shard" + std::string(missing.size() > 1 ? "s " : " ") + ShardList(missing) +
                 (missing.size() > 1 ? " have" : " has") + " no results;";
    error += failures;
    error += " nothing was written";
    return false;
}

// The last line of a log that holds anything, read from its end.
std::string LastLineOf(FILE* file)
{
    constexpr long tail = 4096;
    std::string bytes(tail, '\0');
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    long from = size > tail ? size - tail : 0;
    fseek(file, from, SEEK_SET);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
    return LastLine(bytes);
}

// A shard's folder and its entries, as its own list and the whole one give them.
struct Shard {
    fs::path folder;
    std::string where;
    std::vector<std::string> entries, listedEntries;
};

// The shards' folders and their entries, in list order. Each shard's entries
// must be its part of the list, as the split wrote them: a list edited, or a
// shard folder swapped with another, would merge the hits of other files
// under the names of these. Empty when they are; otherwise why not.
std::string ReadShards(const fs::path& dir, const ClusterManifest& manifest, const std::vector<int>& statuses,
                       const std::vector<std::string>& listed, std::vector<Shard>& shards)
{
    const std::string listName = (dir / layout::originalListName).string();
    size_t firstEntry = 0;
    for (unsigned s = 1; s <= statuses.size(); ++s) {
        Shard shard;
        shard.folder = layout::ShardFolder(dir, s, manifest.shardCount);
        shard.where = "shard " + std::to_string(s) + " (" + shard.folder.string() + ")";
        bool readable;
        shard.entries = EntriesOf(shard.folder / layout::shardListName, readable);
        if (!readable || firstEntry + shard.entries.size() > listed.size())
            return shard.where + ": its list does not belong to " + listName;
        shard.listedEntries.assign(listed.begin() + long(firstEntry),
                                   listed.begin() + long(firstEntry + shard.entries.size()));
        for (size_t i = 0; i < shard.entries.size(); ++i) {
            // As its run reads it: up to a NUL.
            std::string expected = ShardEntry(shard.listedEntries[i], manifest.startFolder).c_str();
            if (shard.entries[i] != expected)
                return shard.where + ": its list is not its part of the list: its entry " + std::to_string(i + 1) +
                       " names " + shard.entries[i] + " where the split gave " + expected;
        }
        firstEntry += shard.entries.size();
        shards.push_back(std::move(shard));
    }
    if (statuses.back() != 1 && firstEntry != listed.size())
        return "the shards' lists hold fewer entries than " + listName;
    return "";
}

// The four HitFiles, copied on threads of the pool while the caller reads
// the console logs: the copies are the kernel's work, and run side by side
// (bench/cluster_run.py). Each copy stops at its first fault. A copy no
// thread can be had for is made at once on the calling thread.
class HitFileCopies {
public:
    HitFileCopies(MergedHitFile (&hitFiles)[patternGroupCount], const std::vector<Shard>& shards, WorkerPool& pool)
        : hitFiles_(hitFiles),
          shards_(shards),
          footers_(shards.size(), std::vector<char>(patternGroupCount, 0)),
          copies_(pool)
    {}
    HitFileCopies(const HitFileCopies&) = delete;
    HitFileCopies& operator=(const HitFileCopies&) = delete;

    // Copies the first `shardCount` shards' HitFiles.
    void Start(size_t shardCount)
    {
        for (int k = 0; k < patternGroupCount; ++k) {
            if (!copies_.Start([this, k, shardCount] { Copy(k, shardCount); }))
                Copy(k, shardCount);
        }
    }

    // Waits for the copies; what one threw (no memory) is thrown here.
    void Wait() { copies_.Wait(); }

    // The earliest shard found at fault, by the copies or by the log (which
    // stops at its own): the one a person mends first.
    ShardFault FirstFault(const ShardFault& logFault) const
    {
        ShardFault first = logFault;
        for (const ShardFault& fault : faults_) {
            if (fault.shard < first.shard)
                first = fault;
        }
        return first;
    }

    // Whether shard s's HitFile of group k ended with the footer.
    bool HasFooter(size_t s, int k) const { return footers_[s][size_t(k)] != 0; }

private:
    void Copy(int k, size_t shardCount)
    {
        for (size_t s = 0; s < shardCount && !faults_[k].found(); ++s) {
            bool hasFooter = false;
            std::string why;
            if (!hitFiles_[k].TakeShard(shards_[s].folder / layout::HitFileName(k + 1), hasFooter, why))
                faults_[k] = {s, shards_[s].where + ": " + why};
            footers_[s][k] = hasFooter;
        }
    }

    MergedHitFile (&hitFiles_)[patternGroupCount];
    const std::vector<Shard>& shards_;
    std::vector<std::vector<char>> footers_;  // per shard, per group: written by group's copy
    ShardFault faults_[patternGroupCount];  // each written by its group's copy
    TaskGroup copies_;  // last: waits for the copies before what they write goes
};

// Takes the shards' console logs in order, up to the one that ends the run;
// `groupHadHits` gets a row for each shard taken, per group. The fault, if any.
ShardFault MergeConsoleLogs(MergedConsoleLog& log, const std::vector<Shard>& shards, const std::vector<int>& statuses,
                            std::vector<std::vector<char>>& groupHadHits)
{
    for (size_t s = 0; s < shards.size(); ++s) {
        File shardLog(fopen((shards[s].folder / layout::consoleLogName).c_str(), "rb"));
        if (!shardLog)
            return {s, shards[s].where + ": no console log"};
        std::string why;
        if (!log.TakeShard(shardLog.get(), statuses[s], shards[s].entries, shards[s].listedEntries, why))
            return {s, shards[s].where + ": its console log is not that of a whole run: " + why};
        groupHadHits.emplace_back(patternGroupCount, 0);
        for (int k = 0; k < patternGroupCount; ++k)
            groupHadHits.back()[k] = log.lastShardGroupHits(k) != 0;
        if (log.ended())
            break;
    }
    return {};
}

// A shard's HitFile ends with the footer exactly when its log says the
// group had hits in a run that ended normally. Empty when all agree.
std::string FooterFault(const std::vector<Shard>& shards, const std::vector<int>& statuses,
                        const std::vector<std::vector<char>>& groupHadHits, const HitFileCopies& copies)
{
    for (size_t s = 0; s < groupHadHits.size(); ++s) {
        for (int k = 0; k < patternGroupCount; ++k) {
            bool expected = groupHadHits[s][k] && statuses[s] != 1;
            if (copies.HasFooter(s, k) != expected)
                return shards[s].where + ": " + layout::HitFileName(k + 1) +
                       (expected ? " lacks its footer" : " has a footer its console log does not account for");
        }
    }
    return "";
}

// The merged console log and HitFiles moved from `work` over the results in `dir`.
bool MoveIntoPlace(const fs::path& work, const fs::path& dir, std::string& error)
{
    std::vector<std::string> names{layout::consoleLogName};
    for (int k = 1; k <= patternGroupCount; ++k)
        names.push_back(layout::HitFileName(k));
    for (const std::string& name : names) {
        std::error_code failure;
        fs::rename(work / name, dir / name, failure);
        if (failure) {
            error = "can't move the merged " + name + " into " + dir.string() + ": " + failure.message();
            return false;
        }
    }
    return true;
}

}  // namespace

int MergeShards(const fs::path& dir, MergeOutcome& outcome, std::string& error)
{
    ClusterManifest manifest;
    if (!ReadManifest(dir, manifest, error)) {
        error += "; nothing was written";
        return -1;
    }
    std::vector<int> statuses;
    if (!ShardsToMerge(dir, manifest.shardCount, statuses, error))
        return -1;
    bool readable;
    std::vector<std::string> listed = EntriesOf(dir / layout::originalListName, readable);
    if (!readable) {
        error = "can't read " + (dir / layout::originalListName).string();
        return -1;
    }

    // Written beside the results and moved over them only when all is done.
    fs::path work = dir / ".merging";
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directory(work, ignored);
    auto refuse = [&](const std::string& why) {
        error = why + "; nothing was written";
        fs::remove_all(work, ignored);
        return -1;
    };

    File console(fopen((work / layout::consoleLogName).c_str(), "w+b"));  // read back for its last line
    MergedHitFile hitFiles[patternGroupCount];
    for (int k = 0; k < patternGroupCount; ++k) {
        if (!hitFiles[k].Open(work / layout::HitFileName(k + 1)))
            console.reset();
    }
    if (!console)
        return refuse("can't write in " + work.string());

    std::vector<Shard> shards;
    if (std::string why = ReadShards(dir, manifest, statuses, listed, shards); !why.empty())
        return refuse(why);

    // Which footers a shard's HitFiles may have is checked against its log
    // once both are read.
    WorkerPool pool(AvailableProcessors());
    HitFileCopies copies(hitFiles, shards, pool);
    copies.Start(shards.size());
    MergedConsoleLog log(console.get(), manifest.listSize);
    std::vector<std::vector<char>> groupHadHits;  // per shard taken, per group
    const ShardFault logFault = MergeConsoleLogs(log, shards, statuses, groupHadHits);
    copies.Wait();
    if (ShardFault fault = copies.FirstFault(logFault); fault.found())
        return refuse(fault.why);
    // Esc in a shard ends the run there: its HitFiles hold only the shards before.
    if (groupHadHits.size() < shards.size()) {
        for (int k = 0; k < patternGroupCount; ++k) {
            if (!hitFiles[k].Open(work / layout::HitFileName(k + 1)))
                return refuse("can't write in " + work.string());
        }
        copies.Start(groupHadHits.size());
        copies.Wait();
        if (ShardFault fault = copies.FirstFault({}); fault.found())
            return refuse(fault.why);
    }
    if (std::string why = FooterFault(shards, statuses, groupHadHits, copies); !why.empty())
        return refuse(why);

    int status = log.Finish();
    bool written = fflush(console.get()) == 0 && !ferror(console.get());
    outcome = {log.filesProcessed(), listed.size(), log.hits(), LastLineOf(console.get())};
    written = fclose(console.release()) == 0 && written;
    if (!written)
        return refuse("can't write " + (work / layout::consoleLogName).string());
    for (int k = 0; k < patternGroupCount; ++k) {
        std::string why;
        if (!hitFiles[k].Finish(log.endsNormally() && log.groupHitTotal(k) != 0, why))
            return refuse(why);
    }
    if (!MoveIntoPlace(work, dir, error))
        return -1;
    fs::remove_all(work, ignored);
    return status;
}
