#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/SearchRunSupport.h"

// Stand-ins for Slurm's sinfo and sbatch and for ssh, first on PATH, that
// run each shard here at once; a small corpus and its one run to compare
// with. A test replaces a stand-in to make its engine fail.
extern const char standInSinfo[];
extern const char standInSbatch[];
extern const char standInSsh[];

class StandInEngines : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a program of this text first on PATH.
    void WriteProgram(const std::string& name, const std::string& text) const;
    // brindlemox-cluster run with these engine options, three shards, the
    // corpus's answers and list, and any further options.
    ProcessResult RunCluster(const std::vector<std::string>& engine, const std::filesystem::path& out,
                             const std::vector<std::string>& more = {}) const;
    // The merged result in `out` is the one run's, and so is the status;
    // the cluster's last line on standard error says what it came to.
    void ExpectSameAsOneRun(const ProcessResult& cluster, const std::filesystem::path& out) const;

    SearchRunFolder folder;
    TempDir programs;
    ProcessResult one;
    std::string oneHits[4];
    std::string savedPath;
};
