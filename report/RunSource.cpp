/*
 * Turns the one name a user gives for a run into the places of its log, HitFiles, answers and
 * list. FindRunSource starts a RunSource afresh and fills what the file system alone can tell; for
 * a cluster folder it also loads the manifest and both sets of list entries. Once the caller has
 * parsed the log, FindListFileAndTime adds the ListFile, which it recognises by the log's
 * contents. ListedFilePath, LogName and DescribeSource then just read the struct. An unreadable
 * log is an error, while trouble with a cluster's lists becomes a notice and the report goes on.
 */
#include "report/RunSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "cluster/ClusterLayout.h"
#include "platform/WholeFile.h"
#include "run/ListFileEntry.h"
#include "run/PatternSet.h"

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The manifest alone decides this, so a cluster folder without a merged log still counts as one.
// The error_code overload makes a missing folder give false rather than throw.
bool IsClusterFolder(const fs::path& folder)
{
    std::error_code ignored;
    return fs::is_regular_file(folder / layout::manifestName, ignored);
}

// Reads the entries of the whole ListFile and of every shard's list; a
// folder whose lists do not pair up leaves them empty, with a notice.
void ReadClusterLists(RunSource& source)
{
    fs::path dir = source.clusterFolder;
    ClusterManifest manifest;
    std::string error, bytes;
    // On failure shards stays 0 and listFolder empty, and DescribeSource then says "a folder not
    // named".
    if (!ReadManifest(dir, manifest, error)) {
        source.notice = error;
        return;
    }
    source.shards = manifest.shardCount;
    source.listFolder = manifest.startFolder.string();
    if (!ReadWholeFile(dir / layout::originalListName, bytes)) {
        source.notice = "cannot read " + (dir / layout::originalListName).string();
        return;
    }
    std::vector<std::string> listed = ListFileEntries(bytes), shardEntries;
    // Shards count from 1 and their entries are appended in that order, so shardEntries[i] is the
    // shard's name for listed[i] as long as the split kept the list's order.
    for (unsigned s = 1; s <= manifest.shardCount; ++s) {
        fs::path list = layout::ShardFolder(dir, s, manifest.shardCount) / layout::shardListName;
        if (!ReadWholeFile(list, bytes)) {
            source.notice = "cannot read " + list.string();
            return;
        }
        for (std::string& entry : ListFileEntries(bytes))
            shardEntries.push_back(std::move(entry));
    }
    // Equal counts are all that is tested here; ListedFilePath compares the name as well before it
    // uses a pair.
    if (shardEntries.size() != listed.size()) {
        source.notice = "the shards' lists in " + dir.string() + " do not hold the entries of " +
                        (dir / layout::originalListName).string();
        return;
    }
    // Both vectors are stored together, after the last return for trouble, so they have the same
    // length. ListedFilePath relies on it: it checks its index against listedEntries and then
    // reads shardEntries.
    source.listedEntries = std::move(listed);
    source.shardEntries = std::move(shardEntries);
}

// A log read from standard input ("-", /dev/stdin) or from another pipe has
// no folder of its own: the run was then started here.
bool IsStandardInput(const std::string& given)
{
    // Folders are dealt with before this is called, so the last test is for named pipes and the
    // like. A name that stat fails on counts as an ordinary log, and its trouble is reported when
    // the log is tested for reading.
    struct stat info;
    return given == "-" || given.rfind("/dev/", 0) == 0 || given.rfind("/proc/", 0) == 0 ||
           (stat(given.c_str(), &info) == 0 && !S_ISREG(info.st_mode));
}

}  // namespace

bool FindRunSource(const std::string& given, const std::string& hitsOption, RunSource& source, std::string& error)
{
    source = RunSource();
    // Stays empty unless the run's folder is known from the name itself: a folder was given, or
    // the console log inside a cluster folder. The choice of hitFolder below depends on that.
    fs::path folder;
    std::error_code ignored;
    if (IsFolder(given)) {
        if (!IsClusterFolder(given) && !fs::exists(fs::path(given) / layout::consoleLogName, ignored)) {
            error = given + " is a folder without " + layout::consoleLogName +
                    ": give the console log of the run (or a cluster folder)";
            return false;
        }
        folder = given;
        source.log = (folder / layout::consoleLogName).string();
    } else if (IsStandardInput(given)) {
        source.log = given == "-" ? "/dev/stdin" : given;
        source.logIsStandardInput = true;
    } else {
        source.log = given;
        fs::path parent = fs::path(given).parent_path();
        // A run's HitFiles are beside its log: the log is saved in the folder
        // the run was started in.
        source.logFolder = parent.string();
        // A bare log name has an empty parent, but an empty `folder` means "none", so the current
        // folder has to be written as ".".
        if (fs::path(given).filename() == layout::consoleLogName && IsClusterFolder(parent.empty() ? "." : parent))
            folder = parent.empty() ? fs::path(".") : parent;
    }
    // Asked before anything touches standard input, since reading from a terminal would wait for
    // someone to type.
    if (given == "-" && isatty(STDIN_FILENO)) {
        error = "standard input is a terminal, not a log: give the log's name, or - with < LOG";
        return false;
    }
    std::string reason = UnreadableReason(source.log);
    if (!reason.empty()) {
        error = "cannot read " + LogName(source) + ": " + reason;
        return false;
    }
    // Tested again because `folder` may also be a plain run's folder with a console log in it.
    if (!folder.empty() && IsClusterFolder(folder)) {
        source.clusterFolder = folder.string();
        if (fs::is_regular_file(folder / layout::answersName, ignored))
            source.answers = (folder / layout::answersName).string();
        // Needs clusterFolder, set just above.
        ReadClusterLists(source);
    }
    // A run's HitFiles are in the folder it was started in, which holds its
    // log; a cluster run's merged ones are in its folder.
    source.hitFolder = !hitsOption.empty() ? hitsOption : !folder.empty() ? folder.string() : source.logFolder;
    // For a plain run, --hits thus moves the relative entries too. With the log runs/a/x.log and
    // no --hits, logFolder, hitFolder and listFolder are all runs/a. A cluster run keeps the
    // folder from its manifest.
    if (source.clusterFolder.empty())
        source.listFolder = source.hitFolder;
    return true;
}

void FindListFileAndTime(RunSource& source, const RunLog& log)
{
    std::error_code ignored;
    const fs::path runFolder = source.hitFolder.empty() ? fs::path(".") : fs::path(source.hitFolder);
    // 0 stands for "no HitFile found" and leaves hitFilesWritten empty.
    time_t newest = 0;
    for (int k = 1; k <= patternGroupCount; ++k) {
        struct stat info;
        if (stat((runFolder / layout::HitFileName(k)).c_str(), &info) == 0 && info.st_mtime > newest)
            newest = info.st_mtime;
    }
    if (newest != 0) {
        char text[64];
        struct tm local;
        localtime_r(&newest, &local);
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local);
        source.hitFilesWritten = text;
    }

    if (!source.clusterFolder.empty()) {
        fs::path copy = fs::path(source.clusterFolder) / layout::originalListName;
        if (fs::is_regular_file(copy, ignored))
            source.listFile = copy.string();
        return;
    }
    // An empty list would be any empty file.
    if (!log.hasListSize || log.listSize == 0)
        return;
    // The run read its whole list only when it went through it.
    const bool whole =
        (log.outcome == RunOutcome::Success || log.outcome == RunOutcome::DecodeErrors) && !log.escPressed;
    const fs::path listFolder = source.listFolder.empty() ? fs::path(".") : fs::path(source.listFolder);
    // A folder that cannot be opened gives an empty iteration, so the list is simply not found.
    for (const auto& entry : fs::directory_iterator(listFolder, ignored)) {
        std::string bytes;
        // The size is compared before the contents are read, so that big files which cannot be the
        // list cost no more than a stat.
        if (!entry.is_regular_file(ignored) || entry.file_size(ignored) != log.listSize ||
            !ReadWholeFile(entry.path(), bytes))
            continue;
        std::vector<std::string> entries = ListFileEntries(bytes);
        // With three files in the log, a run that went through its list needs a file of exactly
        // three entries; a stopped one also accepts ten entries if the first three match.
        bool names = whole ? entries.size() == log.files.size() : entries.size() >= log.files.size();
        for (size_t i = 0; names && i < log.files.size(); ++i)
            names = entries[i] == log.files[i].name;
        if (!names)
            continue;
        ++source.listFilesThatFit;
        // Directory order is not defined; taking the smallest path gives the same answer each
        // time.
        if (source.listFile.empty() || entry.path().string() < source.listFile)
            source.listFile = entry.path().string();
    }
    // The search went through ".", so "./list.txt" is cut back to "list.txt".
    if (!source.listFile.empty() && source.listFolder.empty())
        source.listFile = fs::path(source.listFile).filename().string();
}

std::string ListedFilePath(const RunSource& source, size_t index, const std::string& logged)
{
    // Index and name must both match before the shard's name is used; otherwise the plain rule
    // below applies, where "b.txt" with listFolder "runs/a" becomes "runs/a/b.txt".
    if (index < source.listedEntries.size() && source.listedEntries[index] == logged)
        return source.shardEntries[index];
    if (logged.empty() || logged[0] == '/' || source.listFolder.empty())
        return logged;
    return source.listFolder + "/" + logged;
}

std::string LogName(const RunSource& source)
{
    // Other pipes, such as /dev/fd/63, keep their own name.
    return source.logIsStandardInput && source.log == "/dev/stdin" ? "standard input" : source.log;
}

std::string DescribeSource(const RunSource& source)
{
    std::string hits = source.hitFolder.empty() ? "the current folder" : source.hitFolder;
    std::string written = source.hitFilesWritten.empty() ? "" : " (last written " + source.hitFilesWritten + ")";
    std::string list = source.listFile.empty() ? "not found" : source.listFile;
    if (source.clusterFolder.empty()) {
        // listFilesThatFit counts the file that was taken, hence the minus one: when four fit, the
        // text speaks of "one of the 3 other files".
        return "the console log " + LogName(source) + "; the run's folder, for its HitFiles" + written +
               " and its relative list entries: " + hits + "; the list file: " +
               (source.listFile.empty()
                    ? "not found (no file there of the size the log gives names the files it shows)"
                    : source.listFile + (source.listFilesThatFit == 2 ? " (or the other file there of its size and "
                                                                        "entries)"
                                         : source.listFilesThatFit > 2
                                             ? " (or one of the " + std::to_string(source.listFilesThatFit - 1) +
                                                   " other files there of its size and entries)"
                                             : std::string()));
    }
    return "the cluster run in " + source.clusterFolder + " (" + std::to_string(source.shards) + " shards, split in " +
           (source.listFolder.empty() ? std::string("a folder not named") : source.listFolder) +
           "): its merged console log " + source.log + ", HitFiles from " + hits + written +
           ", listed files as its shards' lists name them; its list file: " + list;
}
