#include "cluster/ShardMerge.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "cluster/ChildProcess.h"
#include "cluster/ClusterLayout.h"
#include "cluster/MergedConsoleLog.h"
#include "cluster/MergedHitFile.h"
#include "cluster/ShardSplit.h"
#include "run/ListFileEntry.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> EntriesOf(const fs::path& listFile, bool& readable)
{
    std::ifstream in(listFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
bool ShardsToMerge(const fs::path& dir, unsigned shardCount, std::vector<int>& statuses,
                   std::string& error)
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

    // The shards' folders and their entries, in list order.
    struct Shard {
        fs::path folder;
        std::string where;
        std::vector<std::string> entries, listedEntries;
    };
    std::vector<Shard> shards;
    size_t firstEntry = 0;
    for (unsigned s = 1; s <= statuses.size(); ++s) {
        Shard shard;
        shard.folder = layout::ShardFolder(dir, s, manifest.shardCount);
        shard.where = "shard " + std::to_string(s) + " (" + shard.folder.string() + ")";
        shard.entries = EntriesOf(shard.folder / layout::shardListName, readable);
        if (!readable || firstEntry + shard.entries.size() > listed.size())
            return refuse(shard.where + ": its list does not belong to " +
                          (dir / layout::originalListName).string());
        shard.listedEntries.assign(listed.begin() + long(firstEntry),
                                   listed.begin() + long(firstEntry + shard.entries.size()));
        // Its entries must be its part of the list, as the split wrote them:
        // a list edited, or a shard folder swapped with another, would merge
        // the hits of other files under the names of these.
        for (size_t i = 0; i < shard.entries.size(); ++i) {
            // As its run reads it: up to a NUL.
            std::string expected = ShardEntry(shard.listedEntries[i], manifest.startFolder).c_str();
            if (shard.entries[i] != expected)
                return refuse(shard.where + ": its list is not its part of the list: its entry " +
                              std::to_string(i + 1) + " names " + shard.entries[i] +
                              " where the split gave " + expected);
        }
        firstEntry += shard.entries.size();
        shards.push_back(std::move(shard));
    }
    if (statuses.back() != 1 && firstEntry != listed.size())
        return refuse("the shards' lists hold fewer entries than " + (dir / layout::originalListName).string());

    // The four HitFiles are copied on threads of their own while this one
    // reads the console logs: the copies are the kernel's work, and run side
    // by side (bench/cluster_run.py). Which footers a shard's HitFiles may
    // have is checked against its log afterwards.
    std::vector<std::vector<char>> footers(shards.size(), std::vector<char>(4, 0));
    ShardFault hitFileFaults[patternGroupCount];
    auto mergeHitFiles = [&](size_t shardCount) {
        std::vector<std::thread> threads;
        for (int k = 0; k < patternGroupCount; ++k) {
            threads.emplace_back([&, k, shardCount] {
                for (size_t s = 0; s < shardCount && !hitFileFaults[k].found(); ++s) {
                    bool hasFooter = false;
                    std::string why;
                    if (!hitFiles[k].TakeShard(shards[s].folder / layout::HitFileName(k + 1), hasFooter, why))
                        hitFileFaults[k] = {s, shards[s].where + ": " + why};
                    footers[s][k] = hasFooter;
                }
            });
        }
        return threads;
    };
    // Each copy stops at its first fault and the log at its own: the blame
    // goes to the earliest shard found at fault, the one a person mends first.
    auto firstFault = [&](const ShardFault& logFault) {
        ShardFault first = logFault;
        for (const ShardFault& fault : hitFileFaults) {
            if (fault.shard < first.shard)
                first = fault;
        }
        return first;
    };
    std::vector<std::thread> copying = mergeHitFiles(shards.size());

    MergedConsoleLog log(console.get(), manifest.listSize);
    std::vector<std::vector<char>> groupHadHits;  // per shard taken, per group
    ShardFault logFault;
    for (size_t s = 0; s < shards.size(); ++s) {
        File shardLog(fopen((shards[s].folder / layout::consoleLogName).c_str(), "rb"));
        if (!shardLog) {
            logFault = {s, shards[s].where + ": no console log"};
            break;
        }
        std::string why;
        if (!log.TakeShard(shardLog.get(), statuses[s], shards[s].entries, shards[s].listedEntries, why)) {
            logFault = {s, shards[s].where + ": its console log is not that of a whole run: " + why};
            break;
        }
        groupHadHits.emplace_back(4, 0);
        for (int k = 0; k < patternGroupCount; ++k)
            groupHadHits.back()[k] = log.lastShardGroupHits(k) != 0;
        if (log.ended())
            break;
    }
    for (std::thread& thread : copying)
        thread.join();
    if (ShardFault fault = firstFault(logFault); fault.found())
        return refuse(fault.why);
    // Esc in a shard ends the run there: its HitFiles hold only the shards before.
    if (groupHadHits.size() < shards.size()) {
        for (int k = 0; k < patternGroupCount; ++k) {
            if (!hitFiles[k].Open(work / layout::HitFileName(k + 1)))
                return refuse("can't write in " + work.string());
        }
        copying = mergeHitFiles(groupHadHits.size());
        for (std::thread& thread : copying)
            thread.join();
        if (ShardFault fault = firstFault({}); fault.found())
            return refuse(fault.why);
    }
    for (size_t s = 0; s < groupHadHits.size(); ++s) {
        for (int k = 0; k < patternGroupCount; ++k) {
            bool expected = groupHadHits[s][k] && statuses[s] != 1;
            if (bool(footers[s][k]) != expected)
                return refuse(shards[s].where + ": " + layout::HitFileName(k + 1) +
                              (expected ? " lacks its footer" : " has a footer its console log does not account for"));
        }
    }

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
    std::vector<std::string> names{layout::consoleLogName};
    for (int k = 1; k <= patternGroupCount; ++k)
        names.push_back(layout::HitFileName(k));
    for (const std::string& name : names) {
        std::error_code failure;
        fs::rename(work / name, dir / name, failure);
        if (failure) {
            error = "can't move the merged " + name + " into " + dir.string() + ": " + failure.message();
            return -1;
        }
    }
    fs::remove_all(work, ignored);
    return status;
}
