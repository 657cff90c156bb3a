#include "tests/cluster/StandInEngines.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "cluster/ClusterLayout.h"

namespace fs = std::filesystem;

namespace {

const char standInAnswers[] = "*take*\n*%take@%*\n\n*\nwould\n\n";

}  // namespace

// One node.
const char standInSinfo[] = "#!/bin/sh\necho 1\n";

// Records its folder and arguments, one a line, then runs each task of the
// job array at once as Slurm would, and prints the job id as --parsable does.
const char standInSbatch[] = "#!/bin/sh\n"
                             "pwd > \"$SBATCH_RECORD\"\n"
                             "for argument in \"$@\"; do printf '%s\\n' \"$argument\" >> \"$SBATCH_RECORD\"; done\n"
                             "for argument in \"$@\"; do\n"
                             "    case $argument in --array=*) array=${argument#--array=} ;; esac\n"
                             "    script=$argument\n"
                             "done\n"
                             "for range in $(printf '%s' \"$array\" | tr ',' ' '); do\n"
                             "    for task in $(seq \"${range%-*}\" \"${range#*-}\"); do\n"
                             "        SLURM_ARRAY_TASK_ID=$task sh \"$script\" > /dev/null 2>&1\n"
                             "    done\n"
                             "done\n"
                             "echo 4242\n";

// Drops ssh's options and the host and runs the command line here, with the
// shell, as sshd would. sshd also sets SHELL to the login shell, and GNU
// parallel's remote side runs the command with $SHELL: where the test runs
// without one (a bare CI environment), the command would silently not run.
const char standInSsh[] = "#!/bin/sh\n"
                          "export SHELL=/bin/sh\n"
                          "while [ $# -gt 0 ]; do\n"
                          "    case $1 in\n"
                          "    -l|-p|-o|-F) shift 2 ;;\n"
                          "    --) shift; break ;;\n"
                          "    -*) shift ;;\n"
                          "    *) shift; [ \"$1\" = -- ] && shift; break ;;\n"
                          "    esac\n"
                          "done\n"
                          "exec sh -c \"$*\"\n";

void StandInEngines::SetUp()
{
    const char* const names[] = {"t0.lzma", "t1.lzma", "t2.lzma", "t3.lzma"};
    for (int i = 0; i < 4; ++i)
        folder.AddLzma(names[i], SampleText(3000 + 900 * size_t(i), unsigned(i) + 3));
    folder.WriteList("t0.lzma\nt1.lzma\nt2.lzma\nt3.lzma\n");
    WriteFileBytes(folder.dir() / "answers.in", standInAnswers);
    one = folder.Run(standInAnswers);
    ASSERT_EQ(one.exitStatus, 0) << one.out;
    for (int k = 1; k <= 4; ++k)
        oneHits[k - 1] = folder.HitFile(k);
    WriteProgram("sinfo", standInSinfo);
    WriteProgram("sbatch", standInSbatch);
    WriteProgram("ssh", standInSsh);
    savedPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (programs.path().string() + ":" + savedPath).c_str(), 1);
    setenv("SBATCH_RECORD", (programs / "sbatch.record").c_str(), 1);
}

void StandInEngines::TearDown()
{
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("SBATCH_RECORD");
}

void StandInEngines::WriteProgram(const std::string& name, const std::string& text) const
{
    WriteFileBytes(programs / name, text);
    chmod((programs / name).c_str(), 0755);
}

ProcessResult StandInEngines::RunCluster(const std::vector<std::string>& engine, const fs::path& out,
                                         const std::vector<std::string>& more) const
{
    std::vector<std::string> args{"run"};
    args.insert(args.end(), engine.begin(), engine.end());
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--shards", "3", "--answers", "answers.in", "--out", out.string(), "list.lst"});
    return RunProcess(BRINDLEMOX_CLUSTER_BINARY, args, "", folder.dir().path());
}

void StandInEngines::ExpectSameAsOneRun(const ProcessResult& cluster, const fs::path& out) const
{
    EXPECT_EQ(cluster.exitStatus, one.exitStatus) << cluster.err;
    size_t hits = 0;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_TRUE(ReadFileBytes(out / layout::HitFileName(k)) == oneHits[k - 1]) << "HitFile " << k;
        hits += size_t(std::count(oneHits[k - 1].begin(), oneHits[k - 1].end(), '\n')) - 1;
    }
    EXPECT_EQ(UntimedRunLines(ReadFileBytes(out / layout::consoleLogName)), UntimedRunLines(one.out));
    std::string outcome = "brindlemox-cluster: merged in " + out.string() +
                          ": status 0 (Brindlemox: Done successfully.), 4 of 4 listed files, " + std::to_string(hits) +
                          " hits\n";
    EXPECT_TRUE(cluster.err.ends_with(outcome)) << cluster.err << "\nnot ending in\n" << outcome;
}
