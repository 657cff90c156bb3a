#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cluster/ChildProcess.h"
#include "cluster/ClusterLayout.h"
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

// True while any task of the job is pending or running.
bool JobInQueue(const std::string& jobId)
{
    std::string out;
    int status = RunChildForOutput({"squeue", "--noheader", "--format=%i", "--jobs=" + jobId}, out);
    // squeue fails for a job it has already forgotten.
    return status == 0 && out.find_first_not_of(" \n") != std::string::npos;
}

// Waits until every shard has a result or the job has left the queue. The
// folders are looked at often, the queue once a second; sbatch --wait would
// look only every few seconds. Shards are looked at in order, each until it
// has its result, so a poll costs one look however many shards there are.
void WaitForJob(const ShardJob& job, std::vector<unsigned> waiting, const std::string& jobId)
{
    const useconds_t folderPoll = 20000;
    const int pollsPerQueueCheck = 50;
    size_t next = 0;
    for (int poll = 1;; ++poll) {
        int status;
        while (next < waiting.size() &&
               ReadShardStatus(layout::ShardFolder(job.dir, waiting[next], job.shardCount), status))
            ++next;
        if (next == waiting.size())
            return;
        if (poll % pollsPerQueueCheck == 0 && !JobInQueue(jobId))
            return;
        usleep(folderPoll);
    }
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
    std::string submitted;  // the job ids, for the message
    for (unsigned attempt = 0; attempt <= job.retries && !missing.empty(); ++attempt) {
        // The task output is named relative to the job's working folder, the
        // cluster folder sbatch is started in: Slurm puts that folder in front
        // as it is, while in the pattern a '%' of the folder's name would be
        // taken for a replacement, and a backslash would turn them all off
        // and vanish (nothing escapes it).
        std::vector<std::string> command{"sbatch", "--parsable", "--requeue",
                                         "--job-name=brindlemox-cluster",
                                         "--array=" + ArrayIndices(missing), "--output=slurm-%A_%a.out"};
        command.insert(command.end(), job.sbatchOptions.begin(), job.sbatchOptions.end());
        command.push_back(script.string());
        std::string jobId;
        int status = RunChildForOutput(command, jobId, job.dir.string());
        if (status == 127) {
            error = "can't run sbatch (is Slurm's client installed and SLURM_CONF set?)";
            return false;
        }
        // --parsable prints "JOBID" or "JOBID;CLUSTER".
        jobId = jobId.substr(0, jobId.find_first_of(";\n"));
        if (status != 0 || jobId.empty()) {
            error = "sbatch could not submit the job array (status " + std::to_string(status) + ")";
            return false;
        }
        submitted += (submitted.empty() ? "" : ", ") + jobId;
        WaitForJob(job, missing, jobId);
        missing = ShardsWithoutResult(job);
    }
    if (missing.empty())
        return true;
    error = "after " + std::to_string(job.retries + 1) + " submissions, no result for shards " +
            ArrayIndices(missing) + " (jobs " + submitted + "; task output in " +
            (job.dir / "slurm-JOB_TASK.out").string() + ")";
    return false;
}
