#include "cluster/ShardSplit.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "cluster/ClusterLayout.h"
#include "platform/WholeFile.h"
#include "run/ListFileEntry.h"
#include "run/PatternSet.h"

namespace fs = std::filesystem;

namespace {

// Every listed file costs an open and a header read even when it is tiny or
// missing, so each one weighs at least this much.
constexpr uint64_t entryOverhead = 4096;

uint64_t EntryWeight(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return entryOverhead;
    return uint64_t(info.st_size) + entryOverhead;
}

}  // namespace

// An entry that a NUL cut short to nothing still has to end a run, so it
// stays a line of its own.
std::string ShardEntry(const std::string& entry, const fs::path& startFolder)
{
    if (entry.empty())
        return std::string(1, '\0');
    if (entry[0] == '/')
        return entry;
    return (startFolder / entry).string();
}

std::vector<size_t> ShardEntryCounts(const std::vector<uint64_t>& weights, unsigned shards)
{
    size_t n = weights.size();
    if (n == 0)
        return {0};
    size_t used = std::min<size_t>(std::max(shards, 1u), n);
    uint64_t total = 0;
    for (uint64_t w : weights)
        total += w;

    std::vector<size_t> counts;
    size_t start = 0;
    uint64_t before = 0;  // weight of the entries before `start`
    for (size_t s = 0; s < used; ++s) {
        size_t left = used - s;  // shards still to fill, this one included
        size_t end = n;
        if (left > 1) {
            // This shard ends where the running weight reaches its share of
            // the total; an entry belongs here when its middle lies before that.
            long double target = (long double)total * (long double)(s + 1) / (long double)used;
            end = start + 1;
            uint64_t weight = before + weights[start];
            while (end < n - (left - 1) && (long double)weight + weights[end] / 2.0L < target)
                weight += weights[end++];
        }
        for (size_t i = start; i < end; ++i)
            before += weights[i];
        counts.push_back(end - start);
        start = end;
    }
    return counts;
}

namespace {

// "shard-0001" and the like, as layout::ShardFolder names them.
bool IsShardFolderName(const std::string& name)
{
    constexpr std::string_view prefix = "shard-";
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

std::vector<fs::path> ShardFolders(const fs::path& dir)
{
    std::vector<fs::path> folders;
    std::error_code ignored;
    for (const auto& item : fs::directory_iterator(dir, ignored)) {
        if (IsShardFolderName(item.path().filename().string()))
            folders.push_back(item.path());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::vector<fs::path> MergedResults(const fs::path& dir)
{
    std::vector<fs::path> files{dir / layout::consoleLogName};
    for (int k = 1; k <= patternGroupCount; ++k)
        files.push_back(dir / layout::HitFileName(k));
    return files;
}

}  // namespace

std::string ResultIn(const fs::path& dir)
{
    std::error_code ignored;
    for (const fs::path& file : MergedResults(dir)) {
        if (fs::exists(fs::symlink_status(file, ignored)))
            return file.string();
    }
    // A shard that has started has its console log, and one that ended its status.
    for (const fs::path& folder : ShardFolders(dir)) {
        if (!fs::is_directory(fs::symlink_status(folder, ignored)))
            return folder.string();
        for (const auto& item : fs::directory_iterator(folder, ignored)) {
            if (item.path().filename() != layout::shardListName)
                return item.path().string();
        }
    }
    return "";
}

void RemoveClusterRun(const fs::path& dir)
{
    std::error_code ignored;
    for (const fs::path& folder : ShardFolders(dir))
        fs::remove_all(folder, ignored);
    fs::remove(dir / layout::manifestName, ignored);
    fs::remove(dir / layout::originalListName, ignored);
    // Merged results of an earlier run would no longer belong to the shards.
    for (const fs::path& file : MergedResults(dir))
        fs::remove(file, ignored);
}

unsigned SplitListFile(const SplitRequest& request, std::string& error)
{
    std::string listBytes, reason;
    if (!ReadWholeFile(request.listFile, listBytes, &reason)) {
        error = "can't read the ListFile " + request.listFile.string() + ": " + reason;
        return 0;
    }
    std::vector<std::string> entries = ListFileEntries(listBytes);
    std::vector<std::string> shardEntries;
    std::vector<uint64_t> weights;
    for (const std::string& entry : entries) {
        std::string shardEntry = ShardEntry(entry, request.startFolder);
        if (shardEntry.size() > ListFileEntryReader::longestEntry) {
            error = "the entry " + entry + " is longer than " + std::to_string(ListFileEntryReader::longestEntry) +
                    " characters once made absolute; give it as an absolute path or start "
                    "from a folder with a shorter path";
            return 0;
        }
        weights.push_back(EntryWeight(shardEntry));
        shardEntries.push_back(std::move(shardEntry));
    }

    std::error_code failure;
    bool dirExisted = fs::exists(request.dir, failure);
    fs::create_directories(request.dir, failure);
    if (failure) {
        error = "can't create " + request.dir.string() + ": " + failure.message();
        return 0;
    }
    std::string result = ResultIn(request.dir);
    if (!result.empty() && !request.overwrite) {
        error = request.dir.string() + " already holds the results of a run (" + result +
                "); give --overwrite to replace them";
        return 0;
    }
    RemoveClusterRun(request.dir);
    // A split that cannot be written whole is taken away again.
    auto fail = [&](const std::string& why) {
        error = why;
        RemoveClusterRun(request.dir);
        if (!dirExisted)
            fs::remove(request.dir, failure);
        return 0u;
    };

    std::vector<size_t> counts = ShardEntryCounts(weights, request.shards);
    unsigned shardCount = unsigned(counts.size());
    size_t next = 0;
    for (unsigned s = 0; s < shardCount; ++s) {
        fs::path folder = layout::ShardFolder(request.dir, s + 1, shardCount);
        fs::create_directories(folder, failure);
        std::string list;
        for (size_t i = 0; i < counts[s]; ++i)
            list += shardEntries[next++] + "\n";
        if (failure || !WriteWholeFile(folder / layout::shardListName, list))
            return fail("can't write the shard list in " + folder.string());
    }
    // The manifest comes last: a split that stopped half-way has none.
    if (!WriteWholeFile(request.dir / layout::originalListName, listBytes) ||
        !WriteManifest(request.dir, {shardCount, uint64_t(listBytes.size()), request.startFolder}))
        return fail("can't write the manifest in " + request.dir.string());
    return shardCount;
}
