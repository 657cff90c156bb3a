// Folder names that mean something to an engine: '%' and '\' in Slurm's file
// patterns, "{#}", "{.}" and "{= =}" in GNU parallel's commands, quotes and
// blanks in the shell. `run` on stand-ins for sbatch and ssh that run each
// shard here must give the merged result of one run, and the task output
// must be named inside the cluster folder as Slurm would name it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cluster/ClusterLayout.h"
#include "tests/cli/SearchRunSupport.h"

namespace fs = std::filesystem;

namespace {

const char answers[] = "*take*\n*%take@%*\n\n*\nwould\n\n";

const char* const awkwardNames[] = {
    "run%j 50%",
    "back\\slash\\%A",
    "parallel {#} {.} {= $_=1 =} {}",
    "quote's \"and\" $HOME `x`",
};

// Records its folder and arguments, one a line, then runs each task of the
// job array at once as Slurm would, and prints the job id as --parsable does.
const char standInSbatch[] =
    "#!/bin/sh\n"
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
const char standInSsh[] =
    "#!/bin/sh\n"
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

// The file slurmstepd writes a task's output to: a relative pattern is taken
// from the job's working folder, which goes in front as it is; a backslash
// anywhere turns the replacements off and is dropped; else "%%" is '%', "%A"
// and "%j" the job, "%a" the task (a width may stand after the '%').
std::string SlurmTaskOutput(const std::string& pattern, const std::string& workingFolder,
                            const std::string& job, unsigned task)
{
    std::string name = pattern[0] == '/' ? "" : workingFolder + "/";
    if (pattern.find('\\') != std::string::npos) {
        for (char c : pattern) {
            if (c != '\\')
                name += c;
        }
        return name;
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            name += pattern[i];
            continue;
        }
        size_t symbol = i + 1;
        while (symbol + 1 < pattern.size() && pattern[symbol] >= '0' && pattern[symbol] <= '9')
            ++symbol;
        switch (pattern[symbol]) {
        case '%': name += '%'; break;
        case 'A':
        case 'j': name += job; break;
        case 'a': name += std::to_string(task); break;
        default: name += std::string("<%") + pattern[symbol] + ">";  // a replacement we did not mean
        }
        i = symbol;
    }
    return name;
}

void WriteProgram(const fs::path& file, const char* text)
{
    WriteFileBytes(file, text);
    chmod(file.c_str(), 0755);
}

// A small corpus, its one run, and the stand-ins first on PATH.
class EngineNames : public testing::Test {
protected:
    void SetUp() override
    {
        const char* const names[] = {"t0.lzma", "t1.lzma", "t2.lzma", "t3.lzma"};
        for (int i = 0; i < 4; ++i)
            folder.AddLzma(names[i], SampleText(3000 + 900 * size_t(i), unsigned(i) + 3));
        folder.WriteList("t0.lzma\nt1.lzma\nt2.lzma\nt3.lzma\n");
        WriteFileBytes(folder.dir() / "answers.in", answers);
        one = folder.Run(answers);
        ASSERT_EQ(one.exitStatus, 0) << one.out;
        for (int k = 1; k <= 4; ++k)
            oneHits[k - 1] = folder.HitFile(k);
        WriteProgram(programs / "sbatch", standInSbatch);
        WriteProgram(programs / "ssh", standInSsh);
        savedPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", (programs.path().string() + ":" + savedPath).c_str(), 1);
        setenv("SBATCH_RECORD", (programs / "sbatch.record").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("SBATCH_RECORD");
    }

    ProcessResult RunCluster(const std::vector<std::string>& engine, const fs::path& out)
    {
        std::vector<std::string> args{"run"};
        args.insert(args.end(), engine.begin(), engine.end());
        args.insert(args.end(), {"--shards", "3", "--answers", "answers.in", "--out", out.string(), "list.lst"});
        return RunProcess(BRINDLEMOX_CLUSTER_BINARY, args, "", folder.dir().path());
    }

    void ExpectSameAsOneRun(const ProcessResult& cluster, const fs::path& out)
    {
        EXPECT_EQ(cluster.exitStatus, one.exitStatus) << cluster.err;
        for (int k = 1; k <= 4; ++k)
            EXPECT_TRUE(ReadFileBytes(out / layout::HitFileName(k)) == oneHits[k - 1]) << "HitFile " << k;
        EXPECT_EQ(UntimedRunLines(ReadFileBytes(out / layout::consoleLogName)), UntimedRunLines(one.out));
    }

    SearchRunFolder folder;
    TempDir programs;
    ProcessResult one;
    std::string oneHits[4];
    std::string savedPath;
};

TEST_F(EngineNames, SlurmNamesTheTaskOutputInsideTheClusterFolder)
{
    for (const char* name : awkwardNames) {
        SCOPED_TRACE(name);
        fs::path out = folder.dir() / name;
        ProcessResult cluster = RunCluster({"--engine", "slurm"}, out);
        ExpectSameAsOneRun(cluster, out);

        std::vector<std::string> record = SplitLines(ReadFileBytes(programs / "sbatch.record"));
        ASSERT_GE(record.size(), 2u);
        EXPECT_TRUE(fs::equivalent(record[0], out)) << "sbatch ran in " << record[0];
        std::string pattern;
        for (const std::string& argument : record) {
            if (argument.rfind("--output=", 0) == 0)
                pattern = argument.substr(9);
        }
        ASSERT_FALSE(pattern.empty()) << "no --output";
        for (unsigned task : {1u, 3u}) {
            fs::path file = SlurmTaskOutput(pattern, record[0], "4242", task);
            EXPECT_TRUE(fs::equivalent(file.parent_path(), out)) << file;
            EXPECT_EQ(file.filename(), "slurm-4242_" + std::to_string(task) + ".out");
        }
    }
}

TEST_F(EngineNames, SshRunsEveryShardWhateverTheFolderIsCalled)
{
    if (system("parallel --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel (package parallel) is not installed";
    WriteFileBytes(folder.dir() / "hosts", "host-a\n2/host-b\n");
    for (const char* name : awkwardNames) {
        SCOPED_TRACE(name);
        fs::path out = folder.dir() / name;
        ProcessResult cluster =
            RunCluster({"--engine", "ssh", "--hosts", "hosts", "--ssh", (programs / "ssh").string()}, out);
        ExpectSameAsOneRun(cluster, out);
    }
}

}  // namespace
