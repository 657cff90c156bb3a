#include <unistd.h>

#include <cstdio>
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
        << "exec sh " << ShellQuoted((job.dir / layout::shardScriptName).string()) << " \"$SLURM_ARRAY_TASK_ID\"\n";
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

// "sinfo: fatal: ..." from what a Slurm program printed on standard error:
// its last line, which says most ("Unable to contact slurm controller",
// "Invalid partition name specified"), named once.
std::string SlurmSaid(const std::string& program, const std::string& said, int status)
{
    std::string line = LastLine(said);
    if (line.rfind(program + ": ", 0) == 0)
        line.erase(0, program.size() + 2);
    return program + ": " + (line.empty() ? "status " + std::to_string(status) : line);
}

}  // namespace

bool SlurmNodes(unsigned& nodes, std::string& error)
{
    std::string out, said;
    int status = RunChildForOutput({"sinfo", "--noheader", "--format=%D"}, out, "", &said);
    std::istringstream lines(out);
    nodes = 0;
    unsigned count;
    while (lines >> count)
        nodes += count;
    if (status == 0 && nodes > 0)
        return true;
    std::string why = status == 127 ? "sinfo not found: Slurm's client, package slurm-client, is not installed"
                      : status != 0 ? SlurmSaid("sinfo", said, status)
                                    : "sinfo lists no nodes";
    error = "no Slurm cluster answers (" + why +
            "): start its controller, or set SLURM_CONF to the slurm.conf of one that runs; "
            "--engine ssh runs the shards on ssh hosts instead";
    return false;
}

ShardsRun RunShardsOnSlurm(const ShardJob& job, std::string& error)
{
    fs::path script = job.dir / "slurm-task.sh";
    std::error_code ignored;
    if (!WriteTaskScript(script, job)) {
        fs::remove(script, ignored);
        error = "can't write " + script.string();
        return ShardsRun::noneSubmitted;
    }
    std::vector<unsigned> missing = ShardsWithoutResult(job);
    std::string submitted;  // the job ids, for the message
    for (unsigned attempt = 0; attempt <= job.retries && !missing.empty(); ++attempt) {
        // The task output is named relative to the job's working folder, the
        // cluster folder sbatch is started in: Slurm puts that folder in front
        // as it is, while in the pattern a '%' of the folder's name would be
        // taken for a replacement, and a backslash would turn them all off
        // and vanish (nothing escapes it).
        std::vector<std::string> command{"sbatch",
                                         "--parsable",
                                         "--requeue",
                                         "--job-name=brindlemox-cluster",
                                         "--array=" + ArrayIndices(missing),
                                         "--output=slurm-%A_%a.out"};
        command.insert(command.end(), job.sbatchOptions.begin(), job.sbatchOptions.end());
        command.push_back(script.string());
        std::string jobId, said;
        int status = RunChildForOutput(command, jobId, job.dir.string(), &said);
        // --parsable prints "JOBID" or "JOBID;CLUSTER".
        jobId = jobId.substr(0, jobId.find_first_of(";\n"));
        if (status != 0 || jobId.empty()) {
            error = status == 127 ? "can't run sbatch (is Slurm's client installed and SLURM_CONF set?)"
                                  : "sbatch refused the job array (" + SlurmSaid("sbatch", said, status) + ")";
            if (!submitted.empty())
                error += "; submitted before: jobs " + submitted;
            if (submitted.empty()) {
                fs::remove(script, ignored);
                return ShardsRun::noneSubmitted;
            }
            return ShardsRun::someLackResults;
        }
        // What sbatch says besides the job id (warnings) is the user's to see.
        fputs(said.c_str(), stderr);
        submitted += (submitted.empty() ? "" : ", ") + jobId;
        WaitForJob(job, missing, jobId);
        missing = ShardsWithoutResult(job);
    }
    if (missing.empty())
        return ShardsRun::allHaveResults;
    error = "after " + std::to_string(job.retries + 1) + " submissions, no result for shards " + ArrayIndices(missing) +
            " (jobs " + submitted + "; task output in " + (job.dir / "slurm-JOB_TASK.out").string() + ")";
    return ShardsRun::someLackResults;
}
