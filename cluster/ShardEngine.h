#pragma once
#include <filesystem>
#include <string>
#include <vector>

// What the engines need to run the shards of a split cluster folder.
struct ShardJob {
    std::filesystem::path dir;  // absolute, on storage every host sees
    unsigned shardCount = 0;
    unsigned retries = 3;       // further tries of a failed shard
    std::string brindlemox;     // the program each shard runs
    // ssh: GNU parallel's --sshloginfile and the ssh command it uses (empty: its default).
    std::string hostsFile;
    std::string sshCommand;
    // Slurm: further options for sbatch, e.g. --partition=big.
    std::vector<std::string> sbatchOptions;
};

// Writes DIR/run-shard.sh, which runs shard N (its argument) in its folder
// and leaves its status there; it exits with 0 once the shard has a result
// (status 0, 1 or 13) and with the program's status otherwise, so that the
// engine tries it again.
bool WriteShardScript(const ShardJob& job, std::string& error);

// The shards that have no result in their folders yet.
std::vector<unsigned> ShardsWithoutResult(const ShardJob& job);

// Runs every shard on the engine and waits for the last one; failed shards
// are tried again up to job.retries times. false when a shard still has no
// result, with the shards and what the engine said about them in `error`.
bool RunShardsOverSsh(const ShardJob& job, std::string& error);
bool RunShardsOnSlurm(const ShardJob& job, std::string& error);

// How many shards fit the engine: job slots in the hosts file, or nodes in
// Slurm's default partition. 0 when that can't be told.
unsigned SshSlots(const std::string& hostsFile);
unsigned SlurmNodes();
