#include "cluster/ShardMerge.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "cluster/ClusterLayout.h"
#include "cluster/MergedConsoleLog.h"
#include "cluster/MergedHitFile.h"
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

}  // namespace

int MergeShards(const fs::path& dir, std::string& error)
{
    ClusterManifest manifest;
    if (!ReadManifest(dir, manifest, error))
        return -1;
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

    File console(fopen((work / layout::consoleLogName).c_str(), "wb"));
    MergedHitFile hitFiles[4];
    for (int k = 0; k < 4; ++k) {
        if (!hitFiles[k].Open(work / layout::HitFileName(k + 1)))
            console.reset();
    }
    if (!console)
        return refuse("can't write in " + work.string());

    MergedConsoleLog log(console.get(), manifest.listSize);
    size_t firstEntry = 0;
    for (unsigned s = 1; s <= statuses.size(); ++s) {
        fs::path folder = layout::ShardFolder(dir, s, manifest.shardCount);
        std::string where = "shard " + std::to_string(s) + " (" + folder.string() + ")";
        std::vector<std::string> shardEntries = EntriesOf(folder / layout::shardListName, readable);
        if (!readable || firstEntry + shardEntries.size() > listed.size())
            return refuse(where + ": its list does not belong to " + (dir / layout::originalListName).string());
        std::vector<std::string> listedEntries(listed.begin() + long(firstEntry),
                                               listed.begin() + long(firstEntry + shardEntries.size()));
        firstEntry += shardEntries.size();

        File shardLog(fopen((folder / layout::consoleLogName).c_str(), "rb"));
        if (!shardLog)
            return refuse(where + ": no console log");
        std::string why;
        int status = statuses[s - 1];
        if (!log.TakeShard(shardLog.get(), status, shardEntries, listedEntries, why))
            return refuse(where + ": its console log is not that of a whole run: " + why);
        for (int k = 0; k < 4; ++k) {
            if (!hitFiles[k].TakeShard(folder / layout::HitFileName(k + 1),
                                       log.lastShardGroupHits(k) != 0, status != 1, why))
                return refuse(where + ": " + why);
        }
        if (log.ended())
            break;
        if (s == statuses.size() && firstEntry != listed.size())
            return refuse("the shards' lists hold fewer entries than " +
                          (dir / layout::originalListName).string());
    }

    int status = log.Finish();
    bool written = fflush(console.get()) == 0 && !ferror(console.get());
    written = fclose(console.release()) == 0 && written;
    if (!written)
        return refuse("can't write " + (work / layout::consoleLogName).string());
    for (int k = 0; k < 4; ++k) {
        std::string why;
        if (!hitFiles[k].Finish(log.endsNormally() && log.groupHitTotal(k) != 0, why))
            return refuse(why);
    }
    std::vector<std::string> names{layout::consoleLogName};
    for (int k = 1; k <= 4; ++k)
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
