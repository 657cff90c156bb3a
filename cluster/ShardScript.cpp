#include <fstream>

#include "cluster/ChildProcess.h"
#include "cluster/ClusterLayout.h"
#include "cluster/ShardEngine.h"

namespace fs = std::filesystem;

bool WriteShardScript(const ShardJob& job, std::string& error)
{
    std::string folderName = layout::ShardFolder("", job.shardCount, job.shardCount).string();
    int width = int(folderName.size() - std::string("shard-").size());
    fs::path script = job.dir / layout::shardScriptName;
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n"
        << "# Runs shard N of this cluster folder: sh run-shard.sh N\n"
        << "dir=" << ShellQuoted(job.dir.string()) << "\n"
        << "folder=$(printf '%s/shard-%0" << width << "d' \"$dir\" \"$1\") || exit 2\n"
        << "cd \"$folder\" || exit 2\n"
        << "rm -f " << layout::statusName << "\n"
        << ShellQuoted(job.brindlemox) << " " << layout::shardListName << " < \"$dir/" << layout::answersName << "\" > "
        << layout::consoleLogName << " 2> stderr.log\n"
        << "code=$?\n"
        << "case $code in\n"
        << "0|1|13) echo $code > " << layout::statusName << ".tmp && mv " << layout::statusName << ".tmp "
        << layout::statusName << " && exit 0 ;;\n"
        << "esac\n"
        // printf, not echo: dash's echo takes a backslash in the folder's name for an escape.
        << "printf '%s\\n' \"brindlemox ended with status $code in $folder on $(hostname)\" >&2\n"
        << "exit $code\n";
    out.close();
    if (!out) {
        error = "can't write " + script.string();
        return false;
    }
    return true;
}

std::vector<unsigned> ShardsWithoutResult(const ShardJob& job)
{
    // Filled in ascending order, which lets ArrayIndices join neighbours into ranges.
    std::vector<unsigned> missing;
    for (unsigned s = 1; s <= job.shardCount; ++s) {
        int status;
        if (!ReadShardStatus(layout::ShardFolder(job.dir, s, job.shardCount), status))
            missing.push_back(s);
    }
    return missing;
}
