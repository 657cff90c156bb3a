#pragma once
#include <string>
#include <vector>

#include "report/RunLog.h"

// Where the results of the run to report are: its console log, the folder
// of its HitFiles, and where each listed file is. A run started in a folder
// names its relative entries from there; a cluster run's shards name every
// entry as the split made it (relative ones absolute, from the folder the
// split was started in), so those names are taken instead.
struct RunSource {
    std::string log;  // the console log to read
    bool logIsStandardInput = false;  // read from standard input or a pipe: it has no folder
    std::string logFolder;  // the folder of a log given by its name ("" for the current folder)
    std::string hitFolder;  // holds Brindlemox.hits.patternK.html ("" for the current folder)
    std::string listFolder;  // relative entries are taken from here (a cluster run's: where it was split)
    std::string clusterFolder;  // "" for a plain run
    std::string answers;  // a cluster run's answers file, which every shard read
    unsigned shards = 0;
    // A cluster run's entries: as the whole ListFile names them, and as the
    // shards' lists name them, in list order.
    std::vector<std::string> listedEntries, shardEntries;
    std::string notice;  // what could not be read of the cluster folder, or ""
    // Found once the log is read (FindListFileAndTime):
    std::string listFile;  // the run's ListFile, "" when it was not found
    unsigned listFilesThatFit = 0;  // files that could be it: the first by name is taken
    std::string hitFilesWritten;  // when its HitFiles were last written, local time, "" without them
};

// The run behind `given` (a console log, a cluster folder, or a cluster
// folder's console.log, or "-" for standard input); hitsOption is --hits
// ("" when not given): without it the HitFiles are taken from the log's
// folder (the current folder for standard input). false,
// with the reason in `error`, when it names nothing that can be read.
bool FindRunSource(const std::string& given, const std::string& hitsOption, RunSource& source, std::string& error);

// Finds the run's ListFile: a cluster run's copy of it, or the file in the
// run's folder that has the size the log reports and names the logged files
// as its first entries (all of them, after a run that went through its
// list). Takes the newest time of the HitFiles found.
void FindListFileAndTime(RunSource& source, const RunLog& log);

// The path of the index'th logged file, named `logged` in the log, as the
// run opened it.
std::string ListedFilePath(const RunSource& source, size_t index, const std::string& logged);

// The log as messages name it ("standard input" for -).
std::string LogName(const RunSource& source);

// Where the run came from, in words, for the report's first page.
std::string DescribeSource(const RunSource& source);
