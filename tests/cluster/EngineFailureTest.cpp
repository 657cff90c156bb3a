// An engine that cannot take the run, on stand-ins that fail as the real
// ones do: one clear line, nothing left in the folder that the same command
// would stumble on, and a hint to merge only where shards have results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "cluster/ClusterLayout.h"
#include "tests/cluster/StandInEngines.h"

namespace fs = std::filesystem;

namespace {

using EngineFailure = StandInEngines;

size_t Lines(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> FolderNames(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct SinfoCase {
    const char* name;
    const char* sinfo;
    const char* why;
};

const SinfoCase sinfoCases[] = {
    {"no slurm.conf",
     "#!/bin/sh\n"
     "echo 'sinfo: error: resolve_ctls_from_dns_srv: res_nsearch error: Unknown host' >&2\n"
     "echo 'sinfo: error: fetch_config: DNS SRV lookup failed' >&2\n"
     "echo 'sinfo: fatal: Could not establish a configuration source' >&2\n"
     "exit 1\n",
     "(sinfo: fatal: Could not establish a configuration source)"},
    {"no controller",
     "#!/bin/sh\necho 'slurm_load_partitions: Unable to contact slurm controller (connect failure)' >&2\nexit 1\n",
     "(sinfo: slurm_load_partitions: Unable to contact slurm controller (connect failure))"},
    {"no nodes", "#!/bin/sh\nexit 0\n", "(sinfo lists no nodes)"},
};

TEST_F(EngineFailure, NoSlurmClusterGivesOneLineAndWritesNothing)
{
    for (const SinfoCase& c : sinfoCases) {
        SCOPED_TRACE(c.name);
        WriteProgram("sinfo", c.sinfo);
        fs::path out = folder.dir() / "no-slurm";
        // --shards given: the cluster is asked all the same, before the split.
        ProcessResult run = RunCluster({"--engine", "slurm"}, out);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_EQ(run.err.rfind(std::string("brindlemox-cluster: no Slurm cluster answers ") + c.why +
                                    ": start its "
                                    "controller, or set SLURM_CONF to the slurm.conf of one that runs",
                                0),
                  0u)
            << run.err;
        EXPECT_TRUE(run.err.ends_with("; nothing was written\n")) << run.err;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(programs / "sbatch.record")) << "sbatch was run";
    }
}

// sbatch refuses the job: a folder that did not exist is gone again, one
// that did holds only what it held, and the same command then runs.
TEST_F(EngineFailure, RefusedSubmitLeavesTheFolderAsItWasFound)
{
    fs::create_directory(folder.dir() / "kept");
    WriteFileBytes(folder.dir() / "kept/notes.txt", "mine\n");
    for (const char* name : {"new", "kept"}) {
        SCOPED_TRACE(name);
        fs::path out = folder.dir() / name;
        WriteProgram("sbatch",
                     "#!/bin/sh\n"
                     "echo 'sbatch: error: Batch job submission failed: Invalid partition name specified' >&2\n"
                     "exit 1\n");
        ProcessResult refused = RunCluster({"--engine", "slurm"}, out, {"--sbatch-option", "--partition=nope"});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("sbatch refused the job array (sbatch: error: Batch job submission failed: "
                                   "Invalid partition name specified)"),
                  std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("nothing was submitted"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find("merge"), std::string::npos) << refused.err;
        if (std::string(name) == "new")
            EXPECT_FALSE(fs::exists(out));
        else
            EXPECT_EQ(FolderNames(out), std::vector<std::string>{"notes.txt"});

        WriteProgram("sbatch", standInSbatch);
        ExpectSameAsOneRun(RunCluster({"--engine", "slurm"}, out), out);
    }
}

// Hosts that never run a shard leave the folder holding only the split,
// which the same command replaces: no hint to merge what never ran.
TEST_F(EngineFailure, HostsThatRunNoShardGiveNoMergeHint)
{
    if (system("parallel --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel (package parallel) is not installed";
    WriteFileBytes(folder.dir() / "hosts", "host-a\n");
    WriteProgram("ssh", "#!/bin/sh\necho 'ssh: connect to host host-a port 22: Connection refused' >&2\nexit 255\n");
    fs::path out = folder.dir() / "unreachable";
    std::vector<std::string> ssh{"--engine", "ssh", "--hosts", "hosts", "--ssh", (programs / "ssh").string()};
    ProcessResult failed = RunCluster(ssh, out, {"--retries", "0"});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_NE(failed.err.find("shard 1: last tried on host-a, exit value 255 (ssh could not reach"), std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("nothing was merged; no shard has started: the same command runs them again"),
              std::string::npos)
        << failed.err;
    EXPECT_EQ(failed.err.find("brindlemox-cluster merge"), std::string::npos) << failed.err;

    WriteProgram("ssh", standInSsh);
    ExpectSameAsOneRun(RunCluster(ssh, out), out);
}

// A shard that fails on every try: the others keep their results, the hint
// says how to run it by hand and merge, and that gives the one run's result.
TEST_F(EngineFailure, ShardWithoutResultIsRunByHandAndMerged)
{
    fs::path broken = folder.dir() / "broken";
    WriteFileBytes(broken, "");
    fs::path wrapper = folder.dir() / "fails-in-shard-2.sh";
    WriteFileBytes(wrapper, "#!/bin/sh\n"
                            "case \"$PWD\" in */shard-0002) [ -e '" +
                                broken.string() +
                                "' ] && exit 2 ;; esac\n"
                                "exec '" BRINDLEMOX_BINARY "' \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    fs::path out = folder.dir() / "by-hand";
    ProcessResult failed = RunCluster({"--engine", "slurm"}, out, {"--retries", "1", "--brindlemox", wrapper.string()});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_NE(failed.err.find("after 2 submissions, no result for shards 2"), std::string::npos) << failed.err;
    std::string script = (out / layout::shardScriptName).string();
    EXPECT_NE(failed.err.find("nothing was merged; once the other shards have results (sh " + script +
                              " N runs shard N), `brindlemox-cluster merge " + out.string() + "` merges them"),
              std::string::npos)
        << failed.err;

    fs::remove(broken);
    ProcessResult shard = RunProcess("/bin/sh", {script, "2"});
    ASSERT_EQ(shard.exitStatus, 0) << shard.err;
    ProcessResult merge = RunProcess(BRINDLEMOX_CLUSTER_BINARY, {"merge", out.string()}, "", folder.dir().path());
    ExpectSameAsOneRun(merge, out);
}

}  // namespace
