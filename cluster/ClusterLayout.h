#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// What a cluster folder holds. `split` writes the manifest, the copy of the
// ListFile and one folder per shard with its list; a shard's run adds its
// console log, its four HitFiles and its exit status; `merge` adds the merged
// HitFiles and console.log at the top.
//
//     DIR/cluster.manifest       shard count, the ListFile's size and the
//                                folder relative entries are taken from
//     DIR/list.original          the ListFile as given, byte for byte
//     DIR/answers                the pattern answers every shard reads
//     DIR/run-shard.sh           `run`: runs shard N in its folder (sh run-shard.sh N)
//     DIR/shard-0001/list.lst    the shard's entries, relative ones made absolute
//     DIR/shard-0001/console.log the shard's standard output
//     DIR/shard-0001/status      its exit status, written once it has ended
//     DIR/shard-0001/Brindlemox.hits.pattern1.html ... pattern4.html
namespace layout {

inline constexpr const char* manifestName = "cluster.manifest";
inline constexpr const char* originalListName = "list.original";
inline constexpr const char* answersName = "answers";
inline constexpr const char* shardScriptName = "run-shard.sh";
inline constexpr const char* shardListName = "list.lst";
inline constexpr const char* consoleLogName = "console.log";
inline constexpr const char* statusName = "status";

// The most shards a split makes; a manifest that counts more is damaged.
inline constexpr unsigned mostShards = 1000000;

// "Brindlemox.hits.pattern1.html" for k = 1, ...
std::string HitFileName(int k);

// DIR/shard-0001 for shard 1 of up to 9999; wider numbers for more shards.
std::filesystem::path ShardFolder(const std::filesystem::path& dir, unsigned shard, unsigned shardCount);

}  // namespace layout

struct ClusterManifest {
    unsigned shardCount = 0;
    uint64_t listSize = 0;  // bytes of the whole ListFile, as one run reports it
    // The split's relative entries name files below it; the merge checks each
    // shard's list against the ListFile with it.
    std::filesystem::path startFolder;
};

bool WriteManifest(const std::filesystem::path& dir, const ClusterManifest& manifest);
// false, with the reason in `error`, when DIR holds no readable manifest.
bool ReadManifest(const std::filesystem::path& dir, ClusterManifest& manifest, std::string& error);

// The exit status a shard's run left in its folder; false while there is none.
bool ReadShardStatus(const std::filesystem::path& shardFolder, int& status);
