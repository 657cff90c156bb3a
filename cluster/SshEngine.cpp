#include <fstream>
#include <sstream>

#include "cluster/ChildProcess.h"
#include "cluster/ClusterLayout.h"
#include "cluster/ShardEngine.h"

namespace fs = std::filesystem;

namespace {

// What GNU parallel's job log says of a shard's last try: "HOST, exit value N".
std::string LastTry(const fs::path& jobLog, unsigned shard)
{
    std::ifstream in(jobLog);
    std::string line, last;
    std::string ending = std::to_string(shard);
    ending.insert(ending.begin(), ' ');
    while (std::getline(in, line)) {
        // Seq Host Starttime JobRuntime Send Receive Exitval Signal Command,
        // tab-separated; the command, last, may hold tabs of its own.
        std::vector<std::string> fields;
        std::stringstream columns(line);
        std::string field;
        while (fields.size() < 8 && std::getline(columns, field, '\t'))
            fields.push_back(field);
        if (std::getline(columns, field))
            fields.push_back(field);
        if (fields.size() < 9 || fields[8].size() < ending.size() ||
            fields[8].compare(fields[8].size() - ending.size(), ending.size(), ending) != 0)
            continue;
        last = "last tried on " + fields[1] + ", exit value " + fields[6];
        if (fields[6] == "255")
            last += " (ssh could not reach the host or log in)";
        if (fields[7] != "0")
            last += ", signal " + fields[7];
    }
    return last.empty() ? "never started" : last;
}

}  // namespace

unsigned SshSlots(const std::string& hostsFile)
{
    std::ifstream in(hostsFile);
    std::string line;
    unsigned slots = 0;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // "4/host" offers four job slots on host.
        size_t digits = line.find_first_not_of("0123456789", start);
        if (digits != start && digits != std::string::npos && line[digits] == '/')
            slots += unsigned(std::stoul(line.substr(start, digits - start)));
        else
            slots += 1;
    }
    return slots;
}

ShardsRun RunShardsOverSsh(const ShardJob& job, std::string& error)
{
    // The script's path goes to GNU parallel as an argument, which it quotes
    // for the remote shell, not inside the command: there, a "{#}", "{.}" or
    // "{= ... =}" in a folder's name would be replaced (or run as Perl). Both
    // sources are NUL-separated, so any name is one argument; --link pairs
    // the one path with every shard number.
    fs::path script = job.dir / "shard-script", numbers = job.dir / "shard-numbers";
    {
        std::ofstream out(script, std::ios::binary | std::ios::trunc);
        out << (job.dir / layout::shardScriptName).string() << '\0';
        std::ofstream numbersOut(numbers, std::ios::binary | std::ios::trunc);
        for (unsigned s = 1; s <= job.shardCount; ++s)
            numbersOut << s << '\0';
    }
    fs::path jobLog = job.dir / "joblog.txt";
    // One shard at a time on a host, since each run decodes on all its
    // processors; "N/host" in the hosts file allows N there.
    std::vector<std::string> command{"parallel",
                                     "--jobs",
                                     "1",
                                     "--sshloginfile",
                                     job.hostsFile,
                                     "--retries",
                                     std::to_string(job.retries + 1),
                                     "--joblog",
                                     jobLog.string(),
                                     "--halt",
                                     "never",
                                     "--null",
                                     "--link",
                                     "--arg-file",
                                     script.string(),
                                     "--arg-file",
                                     numbers.string()};
    if (!job.sshCommand.empty()) {
        command.push_back("--ssh");
        command.push_back(job.sshCommand);
    }
    command.push_back("sh {1} {2}");
    int status = RunChild(command);
    if (status == 127) {
        std::error_code ignored;
        for (const fs::path& file : {script, numbers, jobLog})
            fs::remove(file, ignored);
        error = "can't run GNU parallel (install the package parallel)";
        return ShardsRun::noneSubmitted;
    }
    std::vector<unsigned> missing = ShardsWithoutResult(job);
    if (missing.empty())
        return ShardsRun::allHaveResults;
    error = "after " + std::to_string(job.retries + 1) + " tries, no result for";
    for (unsigned shard : missing)
        error += "\n  shard " + std::to_string(shard) + ": " + LastTry(jobLog, shard);
    error += "\n(job log: " + jobLog.string() + ")";
    return ShardsRun::someLackResults;
}
