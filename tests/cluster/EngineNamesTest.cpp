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
#include "tests/cluster/StandInEngines.h"

namespace fs = std::filesystem;

namespace {

const char* const awkwardNames[] = {
    "run%j 50%",
    "back\\slash\\%A",
    "parallel {#} {.} {= $_=1 =} {}",
    "quote's \"and\" $HOME `x`",
};

// The file slurmstepd writes a task's output to: a relative pattern is taken
// from the job's working folder, which goes in front as it is; a backslash
// anywhere turns the replacements off and is dropped; else "%%" is '%', "%A"
// and "%j" the job, "%a" the task (a width may stand after the '%').
std::string SlurmTaskOutput(const std::string& pattern, const std::string& workingFolder, const std::string& job,
                            unsigned task)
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

using EngineNames = StandInEngines;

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
