// brindlemox-cluster run on real engines: the local Slurm cluster of
// scripts/slurm-local and sshd on a loopback port, both started by
// scripts/test-cluster, which passes them in the environment:
//   SLURM_CONF                       the local cluster's slurm.conf
//   BRINDLEMOX_TEST_SSH_CONFIG       an ssh_config with the hosts host-a, host-b
//                                    (the same sshd) and unreachable (no sshd)
// A test whose engine is not given is skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "cluster/ClusterLayout.h"
#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Container.h"

namespace fs = std::filesystem;

namespace {

const char answers[] = "*take*\n*%take@%*\n\n*.pdf@\npdf\n\n$$$$$$$$@\n\n*\nwould\ntake\nit\n";

struct Engine {
    const char* name;
    const char* needs;  // the environment variable it needs
};

const Engine engines[] = {{"slurm", "SLURM_CONF"}, {"ssh", "BRINDLEMOX_TEST_SSH_CONFIG"}};

// Dozens of files: small and big, a damaged one and one without a size;
// the list has relative and absolute entries, CRLF and LF line ends, a
// blank line, an overlong line and a last line without LF.
class Corpus {
public:
    Corpus()
    {
        for (int i = 0; i < 30; ++i)
            folder_.AddLzma(Name(i), SampleText(i % 10 == 0 ? 2000000 : 2000 + 700 * i, unsigned(i) + 7));
        std::string container = ReadFileBytes(folder_.dir() / Name(1));
        std::string damaged = container;
        damaged[damaged.size() / 2] ^= 0x10;
        folder_.AddFile("damaged.lzma", damaged);
        folder_.AddFile("sizeless.lzma", WithDeclaredSize(container, ~0ull));
        std::string list;
        for (int i = 0; i < 30; ++i) {
            list += (i % 4 == 0 ? (folder_.dir() / Name(i)).string() : Name(i)) + (i % 2 ? "\r\n" : "\n");
            if (i == 11)
                list += "damaged.lzma\r\n\nsizeless.lzma\n" + std::string(2049, 'y') + "\n";
        }
        folder_.WriteList(list + Name(3));
        one_ = folder_.Run(answers, {"list.lst"});
        for (int k = 1; k <= 4; ++k)
            oneHits_[k - 1] = folder_.HitFile(k);
    }

    static std::string Name(int i) { return "file" + std::to_string(i) + ".lzma"; }
    SearchRunFolder& folder() { return folder_; }
    const ProcessResult& one() const { return one_; }

    // The merged result in dir is the one run's, byte for byte.
    void ExpectSameAsOneRun(const fs::path& dir) const
    {
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(ReadFileBytes(dir / layout::HitFileName(k)), oneHits_[k - 1]) << "HitFile " << k;
        EXPECT_EQ(UntimedRunLines(ReadFileBytes(dir / layout::consoleLogName)), UntimedRunLines(one_.out));
    }

private:
    SearchRunFolder folder_;
    ProcessResult one_;
    std::string oneHits_[4];
};

Corpus& SharedCorpus()
{
    static Corpus corpus;
    return corpus;
}

// The options that bring the engine in, for the hosts given (ssh only).
std::vector<std::string> EngineOptions(const Engine& engine, const std::string& hostsText = "host-a\nhost-b\n")
{
    if (std::string(engine.name) == "slurm")
        return {"--engine", "slurm"};
    fs::path hosts = SharedCorpus().folder().dir() / ("hosts-" + std::to_string(std::hash<std::string>{}(hostsText)));
    WriteFileBytes(hosts, hostsText);
    return {"--engine",     "ssh",   "--hosts",
            hosts.string(), "--ssh", std::string("ssh -F ") + getenv("BRINDLEMOX_TEST_SSH_CONFIG")};
}

ProcessResult RunCluster(const Engine& engine, const std::string& out, std::vector<std::string> more,
                         const std::vector<std::string>& hostsOptions = {})
{
    std::vector<std::string> args{"run"};
    std::vector<std::string> options = hostsOptions.empty() ? EngineOptions(engine) : hostsOptions;
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--answers", "answers.in", "--out", out, "list.lst"});
    return RunProcess(BRINDLEMOX_CLUSTER_BINARY, args, "", SharedCorpus().folder().dir().path());
}

class EngineRun : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!getenv(GetParam().needs))
            GTEST_SKIP() << GetParam().needs << " not set: run scripts/test-cluster";
        ASSERT_EQ(SharedCorpus().one().exitStatus, 13) << SharedCorpus().one().out;
        WriteFileBytes(SharedCorpus().folder().dir() / "answers.in", answers);
    }
    std::string Out(const std::string& what) const
    {
        return (SharedCorpus().folder().dir() / (std::string(GetParam().name) + "-" + what)).string();
    }
};

TEST_P(EngineRun, MergedResultIsThatOfOneRun)
{
    for (const char* shards : {"5", "17"}) {
        SCOPED_TRACE(shards);
        std::string out = Out(std::string("plain-") + shards);
        ProcessResult run = RunCluster(GetParam(), out, {"--shards", shards});
        EXPECT_EQ(run.exitStatus, 13) << run.err;
        SharedCorpus().ExpectSameAsOneRun(out);
    }
}

// brindlemox-report over the cluster folder, from another folder, counts
// what the report of the one run counts (files, hits per group and file,
// the files that fail to decode, as the shards found them).
TEST_P(EngineRun, ReportOfTheClusterRunCountsWhatOneRunsReportCounts)
{
    const fs::path& folder = SharedCorpus().folder().dir().path();
    WriteFileBytes(folder / "run.log", SharedCorpus().one().out);
    ProcessResult oneReport =
        RunProcess(BRINDLEMOX_REPORT_BINARY, {"run.log", "-a", "answers.in", "-o", "one-report"}, "", folder);
    ASSERT_EQ(oneReport.exitStatus, 0) << oneReport.err;
    std::string out = Out("reported");
    ProcessResult run = RunCluster(GetParam(), out, {"--shards", "7"});
    ASSERT_EQ(run.exitStatus, 13) << run.err;
    TempDir elsewhere;
    ProcessResult report = RunProcess(BRINDLEMOX_REPORT_BINARY, {out, "-o", "report"}, "", elsewhere.path());
    EXPECT_EQ(report.exitStatus, 0) << report.err;
    std::string summary = ReadFileBytes(elsewhere / "report/summary.json");
    EXPECT_EQ(UntimedReportSummary(summary), UntimedReportSummary(ReadFileBytes(folder / "one-report/summary.json")));
    EXPECT_NE(summary.find("\"decodeFailures\": [{\"file\": \"damaged.lzma\""), std::string::npos) << summary;
}

TEST_P(EngineRun, ShardKilledOnceIsRunAgain)
{
    // A stand-in for the program that dies at once, the first time only, in
    // shard 3, as a task on a failing node would.
    fs::path marker = fs::path(Out("killed-marker"));
    fs::path wrapper = fs::path(Out("dies-once.sh"));
    WriteFileBytes(wrapper, "#!/bin/sh\n"
                            "case \"$PWD\" in */shard-0003)\n"
                            "  if mkdir '" +
                                marker.string() +
                                "' 2>/dev/null; then kill -9 $$; fi ;;\n"
                                "esac\n"
                                "exec '" BRINDLEMOX_BINARY "' \"$@\"\n");
    chmod(wrapper.c_str(), 0755);
    std::string out = Out("killed");
    ProcessResult run = RunCluster(GetParam(), out, {"--shards", "6", "--brindlemox", wrapper.string()});
    EXPECT_EQ(run.exitStatus, 13) << run.err;
    EXPECT_TRUE(fs::exists(marker)) << "the shard was never killed";
    SharedCorpus().ExpectSameAsOneRun(out);
}

TEST_P(EngineRun, RefusesAFolderWithResultsUnlessAskedToOverwrite)
{
    std::string out = Out("twice");
    ASSERT_EQ(RunCluster(GetParam(), out, {"--shards", "3"}).exitStatus, 13);
    std::string merged = ReadFileBytes(fs::path(out) / layout::consoleLogName);

    ProcessResult again = RunCluster(GetParam(), out, {"--shards", "2"});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_NE(again.err.find("already holds"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFileBytes(fs::path(out) / layout::consoleLogName), merged);

    ProcessResult replaced = RunCluster(GetParam(), out, {"--shards", "2", "--overwrite"});
    EXPECT_EQ(replaced.exitStatus, 13) << replaced.err;
    SharedCorpus().ExpectSameAsOneRun(out);
}

TEST_P(EngineRun, UnreadableAnswersFileIsRefusedBeforeAnythingRuns)
{
    std::string out = Out("no-answers");
    std::vector<std::string> args{"run"};
    std::vector<std::string> options = EngineOptions(GetParam());
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--answers", "no-such-answers", "--out", out, "list.lst"});
    ProcessResult run = RunProcess(BRINDLEMOX_CLUSTER_BINARY, args, "", SharedCorpus().folder().dir().path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("can't read the answers file no-such-answers"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineRun, testing::ValuesIn(engines),
                         [](const testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

TEST(SshEngine, UnreachableHostGivesAClearMessageAfterTheRetries)
{
    if (!getenv("BRINDLEMOX_TEST_SSH_CONFIG"))
        GTEST_SKIP() << "BRINDLEMOX_TEST_SSH_CONFIG not set: run scripts/test-cluster";
    WriteFileBytes(SharedCorpus().folder().dir() / "answers.in", answers);
    const Engine& ssh = engines[1];
    std::string out = (SharedCorpus().folder().dir() / "ssh-unreachable").string();
    ProcessResult run = RunCluster(ssh, out, {"--shards", "2", "--retries", "1"}, EngineOptions(ssh, "unreachable\n"));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("after 2 tries, no result for"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("shard 1: last tried on unreachable, exit value 255 (ssh could not reach"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("nothing was merged"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(fs::path(out) / layout::consoleLogName));
}

// A partition Slurm does not have: sbatch refuses the job array, and the
// folder the command made is gone again.
TEST(SlurmEngine, RefusedJobArrayLeavesNoFolder)
{
    if (!getenv("SLURM_CONF"))
        GTEST_SKIP() << "SLURM_CONF not set: run scripts/test-cluster";
    WriteFileBytes(SharedCorpus().folder().dir() / "answers.in", answers);
    std::string out = (SharedCorpus().folder().dir() / "slurm-refused").string();
    ProcessResult run =
        RunCluster(engines[0], out, {"--shards", "2", "--sbatch-option", "--partition=no-such-partition"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("sbatch refused the job array (sbatch: error: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was submitted; " + out + " is removed again"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

// A slurm.conf whose controller does not run: what sinfo says, in one line,
// and nothing written.
TEST(SlurmEngine, ClusterThatDoesNotAnswerIsNamedInOneLine)
{
    if (!getenv("SLURM_CONF"))
        GTEST_SKIP() << "SLURM_CONF not set: run scripts/test-cluster";
    WriteFileBytes(SharedCorpus().folder().dir() / "answers.in", answers);
    TempDir conf;
    WriteFileBytes(conf / "slurm.conf", "ClusterName=gone\nSlurmctldHost=gone(127.0.0.1)\nSlurmctldPort=1\n"
                                        "MessageTimeout=2\nNodeName=gone NodeAddr=127.0.0.1 CPUs=1\n"
                                        "PartitionName=p Nodes=gone Default=YES\n");
    std::string saved = getenv("SLURM_CONF");
    setenv("SLURM_CONF", (conf / "slurm.conf").c_str(), 1);
    std::string out = (SharedCorpus().folder().dir() / "slurm-gone").string();
    ProcessResult run = RunCluster(engines[0], out, {"--shards", "2"});
    setenv("SLURM_CONF", saved.c_str(), 1);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("brindlemox-cluster: no Slurm cluster answers (sinfo: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
