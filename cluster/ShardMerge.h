#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// Merges the shard results in a cluster folder into the result of one run
// over the whole ListFile: DIR/console.log and the four HitFiles under their
// usual names. Every shard up to the one that ends the run must have its
// results; otherwise, or when a shard's results are not those of a whole
// run, nothing in DIR is written and the message names the shards.
// Returns the exit status one run would give, or -1 with the reason in
// `error`; `outcome` tells what the merged run came to.
struct MergeOutcome {
    uint64_t filesProcessed = 0;  // "Processing" lines of the merged log
    uint64_t filesListed = 0;  // entries of the whole ListFile
    uint64_t hits = 0;  // hits echoed
    std::string lastLine;  // the merged log's last line: its status line, or the failure
};
int MergeShards(const std::filesystem::path& dir, MergeOutcome& outcome, std::string& error);
