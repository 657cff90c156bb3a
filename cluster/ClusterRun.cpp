#include "cluster/ClusterRun.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cluster/ClusterLayout.h"
#include "cluster/ShardEngine.h"
#include "cluster/ShardMerge.h"
#include "cluster/ShardSplit.h"
#include "counters/NumberFormat.h"
#include "platform/WholeFile.h"

namespace fs = std::filesystem;

namespace {

const char usage[] = "Usage: brindlemox-cluster split LISTFILE SHARDS DIR [--overwrite]\n"
                     "       brindlemox-cluster run --engine slurm|ssh [--hosts FILE] [--shards K]\n"
                     "                              --answers FILE --out DIR [options] LISTFILE\n"
                     "       brindlemox-cluster merge DIR\n"
                     "       brindlemox-cluster --help | --version\n"
                     "\n"
                     "Runs one brindlemox search over LISTFILE as shards on a cluster engine and\n"
                     "merges their results into exactly what one run on one machine writes.\n"
                     "\n"
                     "Engines:\n"
                     "  slurm   one sbatch job array, a task per shard (SLURM_CONF as usual)\n"
                     "  ssh     GNU parallel over the hosts in --hosts (its --sshloginfile)\n"
                     "\n"
                     "Options of run:\n"
                     "  --engine slurm|ssh    the engine that runs the shards\n"
                     "  --hosts FILE          ssh: the hosts, one sshlogin a line (N/host for N slots)\n"
                     "  --shards K            number of shards (default: slots or Slurm nodes)\n"
                     "  --answers FILE        the pattern answers, as a run reads them on standard input\n"
                     "  --out DIR             the cluster folder, on storage every host sees\n"
                     "  --retries N           further tries of a failed shard (default 3)\n"
                     "  --brindlemox PATH     the program the shards run (default: the one beside this)\n"
                     "  --ssh COMMAND         ssh: the ssh command GNU parallel uses\n"
                     "  --sbatch-option OPT   slurm: an option for sbatch, e.g. --partition=big (repeatable)\n"
                     "  --overwrite           replace the results of an earlier run in DIR\n"
                     "\n"
                     "DIR then holds console.log, Brindlemox.hits.pattern1.html to pattern4.html\n"
                     "and the shard folders. The exit status is the one a single run would give.\n";

// Returns the status as well as printing, so that a caller can end with a single return statement.
// Here the command line was valid but the work failed; BadCommand is for the other case and adds
// the usage text.
int Fail(const std::string& message)
{
    fprintf(stderr, "brindlemox-cluster: %s\n", message.c_str());
    return 1;
}

// One line, which says where the whole usage is.
int BadCommand(const std::string& message)
{
    fprintf(stderr, "brindlemox-cluster: %s; see brindlemox-cluster --help\n", message.c_str());
    return 2;
}

bool ParseCount(const char* text, unsigned most, unsigned& value)
{
    char* end;
    errno = 0;
    unsigned long parsed = strtoul(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || parsed > most)
        return false;
    value = unsigned(parsed);
    return true;
}

// The brindlemox beside this program, installed or in the build tree.
std::string DefaultBrindlemox()
{
    std::error_code ignored;
    fs::path self = fs::read_symlink("/proc/self/exe", ignored);
    for (fs::path candidate :
         {self.parent_path() / "brindlemox", self.parent_path().parent_path() / "app" / "brindlemox"}) {
        if (!self.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return "brindlemox";
}

// Merges the shards and says what the run came to, as one line on
// standard error: its status and last line, files and hits.
int Merge(const fs::path& dir)
{
    std::string error;
    MergeOutcome outcome;
    int status = MergeShards(dir, outcome, error);
    if (status < 0)
        return Fail(error);
    char files[27], listed[27], hits[27];
    fprintf(stderr, "brindlemox-cluster: merged in %s: status %d (%s), %s of %s listed files, %s hits\n", dir.c_str(),
            status, outcome.lastLine.c_str(), FormatGrouped(outcome.filesProcessed, files, 10),
            FormatGrouped(outcome.filesListed, listed, 10), FormatGrouped(outcome.hits, hits, 10));
    return status;
}

int Split(int count, char** arguments)
{
    bool overwrite = count == 4 && strcmp(arguments[3], "--overwrite") == 0;
    unsigned shards;
    if (count != 3 && !overwrite)
        return BadCommand("split takes LISTFILE SHARDS DIR");
    if (!ParseCount(arguments[1], layout::mostShards, shards) || shards == 0)
        return BadCommand("SHARDS must be a number from 1 on, not " + std::string(arguments[1]));
    std::string error;
    SplitRequest request{arguments[0], shards, arguments[2], fs::current_path(), overwrite};
    unsigned made = SplitListFile(request, error);
    if (made == 0)
        return Fail(error);
    printf("%u shards in %s\n", made, arguments[2]);
    return 0;
}

struct RunOptions {
    std::string engine, hosts, answers, out, listFile;
    // Zero means that --shards was not given, and Run then asks the engine's side for a number.
    unsigned shards = 0;
    bool overwrite = false;
    // Filled in two stages: the options while parsing, the folder and shard count after the split.
    ShardJob job;
};

// Reads run's options into `options`; 0, or the status of a bad command
// (told already).
int ParseRunOptions(int count, char** arguments, RunOptions& options)
{
    options.job.brindlemox = DefaultBrindlemox();
    for (int i = 0; i < count; ++i) {
        std::string option = arguments[i];
        auto value = [&]() -> const char* { return i + 1 < count ? arguments[++i] : nullptr; };
        const char* given = nullptr;
        if (option == "--overwrite") {
            options.overwrite = true;
            continue;
        }
        if (option.rfind("--", 0) != 0) {
            if (!options.listFile.empty())
                return BadCommand("run takes one LISTFILE");
            options.listFile = option;
            continue;
        }
        if (!(given = value()))
            return BadCommand(option + " needs a value");
        if (option == "--engine")
            options.engine = given;
        else if (option == "--hosts")
            options.job.hostsFile = given;
        else if (option == "--answers")
            options.answers = given;
        else if (option == "--out")
            options.out = given;
        else if (option == "--brindlemox")
            options.job.brindlemox = fs::absolute(given).string();
        else if (option == "--ssh")
            options.job.sshCommand = given;
        else if (option == "--sbatch-option")
            options.job.sbatchOptions.push_back(given);
        else if (option == "--shards") {
            if (!ParseCount(given, layout::mostShards, options.shards) || options.shards == 0)
                return BadCommand("--shards must be a number from 1 on");
        } else if (option == "--retries") {
            if (!ParseCount(given, 1000000, options.job.retries))
                return BadCommand("--retries must be a number");
        } else
            return BadCommand("unknown option " + option);
    }
    if (options.engine != "slurm" && options.engine != "ssh")
        return BadCommand("--engine must be slurm or ssh");
    if (options.engine == "ssh" && options.job.hostsFile.empty())
        return BadCommand("--engine ssh needs --hosts FILE");
    if (options.answers.empty() || options.out.empty() || options.listFile.empty())
        return BadCommand("run needs --answers FILE, --out DIR and a LISTFILE");
    return 0;
}

// The number of shards: --shards, else Slurm's nodes or the hosts' slots.
// Slurm is asked even with --shards, so that a cluster that does not answer
// gets no split. 0 when there is none to be had, with `error` saying why.
unsigned ShardCount(const RunOptions& options, std::string& error)
{
    if (options.engine == "slurm") {
        unsigned nodes;
        if (!SlurmNodes(nodes, error)) {
            error += "; nothing was written";
            return 0;
        }
        return options.shards != 0 ? options.shards : nodes;
    }
    if (options.shards != 0)
        return options.shards;
    unsigned slots = SshSlots(options.job.hostsFile);
    if (slots == 0)
        error = "the hosts file " + options.job.hostsFile + " names no host";
    return slots;
}

// What to do once some shards lack a result, for the line that says so.
std::string NextStepWithoutAllResults(const ShardJob& job, unsigned made)
{
    if (ShardsWithoutResult(job).size() < made)
        return "once the other shards have results (sh " + (job.dir / layout::shardScriptName).string() +
               " N runs shard N), `brindlemox-cluster merge " + job.dir.string() + "` merges them";
    if (ResultIn(job.dir).empty())
        return "no shard has started: the same command runs them again";
    return "no shard has a result: the same command with --overwrite runs them all again";
}

int Run(int count, char** arguments)
{
    RunOptions options;
    if (int status = ParseRunOptions(count, arguments, options))
        return status;
    std::string answers, reason;
    if (!ReadWholeFile(options.answers, answers, &reason))
        return Fail("can't read the answers file " + options.answers + ": " + reason);
    std::string error;
    unsigned shards = ShardCount(options, error);
    if (shards == 0)
        return Fail(error);

    fs::path dir = fs::absolute(options.out);
    std::error_code ignored;
    bool dirExisted = fs::exists(dir, ignored);
    SplitRequest request{options.listFile, shards, dir, fs::current_path(), options.overwrite};
    unsigned made = SplitListFile(request, error);
    if (made == 0)
        return Fail(error);
    // What this command wrote goes again when no shard was submitted: the
    // folder is as it was found (bar results --overwrite replaced), and
    // the same command can be given again.
    auto undo = [&](const std::string& why) {
        fs::remove(dir / layout::answersName, ignored);
        fs::remove(dir / layout::shardScriptName, ignored);
        RemoveClusterRun(dir);
        if (!dirExisted)
            fs::remove(dir, ignored);
        return Fail(why + "\nnothing was submitted; " + dir.string() +
                    (dirExisted ? " holds nothing of this command" : " is removed again"));
    };
    if (!WriteWholeFile(dir / layout::answersName, answers))
        return undo("can't write " + (dir / layout::answersName).string());
    options.job.dir = dir;
    options.job.shardCount = made;
    if (!options.job.hostsFile.empty())
        options.job.hostsFile = fs::absolute(options.job.hostsFile).string();
    if (!WriteShardScript(options.job, error))
        return undo(error);
    fprintf(stderr, "brindlemox-cluster: %u shards in %s, on %s\n", made, dir.c_str(), options.engine.c_str());
    ShardsRun ran =
        options.engine == "ssh" ? RunShardsOverSsh(options.job, error) : RunShardsOnSlurm(options.job, error);
    if (ran == ShardsRun::noneSubmitted)
        return undo(error);
    if (ran == ShardsRun::someLackResults)
        return Fail(error + "\nnothing was merged; " + NextStepWithoutAllResults(options.job, made));
    return Merge(dir);
}

}  // namespace

int ClusterMain(int argumentCount, char** arguments)
{
    if (argumentCount < 2)
        return BadCommand("no command given");
    std::string command = arguments[1];
    if (command == "--help" || command == "-h" || command == "help") {
        fputs(usage, stdout);
        return 0;
    }
    if (command == "--version") {
        printf("brindlemox-cluster %s\n", BRINDLEMOX_VERSION);
        return 0;
    }
    // Drops the program name and the command, so index 0 is the command's own first argument in
    // Split, Run and Merge.
    int count = argumentCount - 2;
    char** rest = arguments + 2;
    if (command == "split")
        return Split(count, rest);
    if (command == "run")
        return Run(count, rest);
    if (command == "merge") {
        if (count != 1)
            return BadCommand("merge takes DIR");
        return Merge(rest[0]);
    }
    return BadCommand("unknown command " + command);
}
