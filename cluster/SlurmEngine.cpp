#include <fstream>
#include <sstream>

#include "cluster/ChildProcess.h"
#include "cluster/ShardEngine.h"

namespace fs = std::filesystem;

namespace {

// "1-3,7" for the shards 1, 2, 3 and 7.
std::string ArrayIndices(const std::vector<unsigned>& shards)
{
    std::string text;
    for (size_t i = 0; i < shards.size();) {
        size_t j = i;
        while (j + 1 < shards.size() && shards[j + 1] == shards[j] + 1)
            ++j;
        if (!text.empty())
            text += ',';
        text += std::to_string(shards[i]);
        if (j > i) {
            text += '-';
            text += std::to_string(shards[j]);
        }
        i = j + 1;
    }
    return text;
}

bool WriteTaskScript(const fs::path& script, const ShardJob& job)
{
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n"
        << "# One task of the job array: the shard with the task's index.\n"
        << "exec sh " << ShellQuoted((job.dir / "run-shard.sh").string())
        << " \"$SLURM_ARRAY_TASK_ID\"\n";
    out.close();
    return bool(out);
}

}  // namespace

unsigned SlurmNodes()
{
    std::string out;
    if (RunChildForOutput({"sinfo", "--noheader", "--format=%D"}, out) != 0)
        return 0;
    std::istringstream lines(out);
    unsigned nodes = 0, count;
    while (lines >> count)
        nodes += count;
    return nodes;
}

bool RunShardsOnSlurm(const ShardJob& job, std::string& error)
{
    fs::path script = job.dir / "slurm-task.sh";
    if (!WriteTaskScript(script, job)) {
        error = "can't write " + script.string();
        return false;
    }
    std::vector<unsigned> missing = ShardsWithoutResult(job);
    std::string lastStatus;
    for (unsigned attempt = 0; attempt <= job.retries && !missing.empty(); ++attempt) {
        // --wait returns once every task has ended; its status is not
        // looked at, since the shards' folders tell which ones have a result.
        std::vector<std::string> command{"sbatch", "--wait", "--parsable", "--requeue",
                                         "--job-name=brindlemox-cluster",
                                         "--array=" + ArrayIndices(missing),
                                         "--output=" + (job.dir / "slurm-%A_%a.out").string()};
        command.insert(command.end(), job.sbatchOptions.begin(), job.sbatchOptions.end());
        command.push_back(script.string());
        int status = RunChild(command);
        if (status == 127) {
            error = "can't run sbatch (is Slurm's client installed and SLURM_CONF set?)";
            return false;
        }
        lastStatus = std::to_string(status);
        missing = ShardsWithoutResult(job);
    }
    if (missing.empty())
        return true;
    error = "after " + std::to_string(job.retries + 1) + " submissions, no result for shards " +
            ArrayIndices(missing) + " (last sbatch status " + lastStatus + "; task output in " +
            (job.dir / "slurm-JOB_TASK.out").string() + ")";
    return false;
}
