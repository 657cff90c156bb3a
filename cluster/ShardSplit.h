#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// How many of the entries, taken in list order, each shard gets: at most
// `shards` contiguous runs, none empty, whose weights are as even as the
// order allows. No entries give one empty shard.
std::vector<size_t> ShardEntryCounts(const std::vector<uint64_t>& weights, unsigned shards);

// An entry of the ListFile as a shard's list gives it: a relative one made
// absolute below startFolder, so that the shard's run finds it from its own folder.
std::string ShardEntry(const std::string& entry, const std::filesystem::path& startFolder);

struct SplitRequest {
    std::filesystem::path listFile;
    unsigned shards = 1;
    std::filesystem::path dir;
    // Relative entries name files below this folder, as for one run started here.
    std::filesystem::path startFolder;
    bool overwrite = false;  // replace the shards of an earlier split in dir
};

// Reads the ListFile as a run reads it and writes the cluster folder's
// manifest, the copy of the list and one ListFile per shard (see
// ClusterLayout.h). Returns the number of shards written, 0 on failure with
// the reason in `error`.
unsigned SplitListFile(const SplitRequest& request, std::string& error);

// A file in dir that holds a result of a run, a shard's or the merged one,
// which a new split must not replace unless asked to; "" when there is none.
// A split alone holds no result: it is replaced as it is made again.
std::string ResultIn(const std::filesystem::path& dir);

// Removes what a split, its shards and the merge wrote in dir: the shards'
// folders with all they hold, the manifest, the copy of the list and the
// merged console log and HitFiles.
void RemoveClusterRun(const std::filesystem::path& dir);
