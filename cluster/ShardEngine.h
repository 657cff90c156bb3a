#pragma once
#include <filesystem>
#include <string>
#include <vector>

// What the engines need to run the shards of a split cluster folder.
struct ShardJob {
    std::filesystem::path dir;  // absolute, on storage every host sees
    unsigned shardCount = 0;
    unsigned retries = 3;  // further tries of a failed shard
    std::string brindlemox;  // the program each shard runs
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

// What became of the shards of a job on its engine.
enum class ShardsRun {
    allHaveResults,  // every shard has its result
    someLackResults,  // tried, and shards still have none after the retries
    noneSubmitted,  // the engine took none (not installed, or it refused the job)
};

// Runs every shard on the engine and waits for the last one; failed shards
// are tried again up to job.retries times. Anything but allHaveResults comes
// with the shards and what the engine said about them in `error`. An engine
// that took no shard leaves none of its own files in the folder.
ShardsRun RunShardsOverSsh(const ShardJob& job, std::string& error);
ShardsRun RunShardsOnSlurm(const ShardJob& job, std::string& error);

// How many shards fit the engine: job slots in the hosts file (0 when it
// names no host), or nodes in the Slurm cluster.
unsigned SshSlots(const std::string& hostsFile);
// false, with what sinfo said and what to do in `error`, when no Slurm
// cluster answers.
bool SlurmNodes(unsigned& nodes, std::string& error);
