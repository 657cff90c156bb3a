#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/RunSummary.h"
#include "run/PatternSet.h"

// What a search run's console log (its standard output, saved with `>` or
// `tee`) tells about the run: the listed files in order, every hit with its
// group and file, the groups' running totals, the closing statistics and how
// the run ended. The log's texts are the run's own, read as bytes.

struct LoggedHit {
    uint64_t number = 0;  // the run's sequence, counted here (the log shows its lowest 9 digits)
    int group = 0;  // 0 to 3
    uint32_t file = 0;  // index into RunLog::files
    std::string text;  // the line as echoed, CR included, LF not
};

struct LoggedFile {
    std::string name;  // as listed, relative to the run's folder
    uint64_t groupHits[patternGroupCount] = {};
    uint64_t hitsEndingInCr = 0;  // hit lines whose last byte is a CR (Windows text)
    bool masterChecked = false;  // the master pattern was tried on it
    bool searched = false;  // at least one group was scanned
    bool hasThroughput = false;
    uint64_t encodedKbPerClock = 0;  // the run's figures so far, after this file
    uint64_t decodedKbPerClock = 0;  // (lowest six digits, as printed)
};

// One line of the closing statistics, e.g. "Total Rough Search time", 12, "clocks".
struct LoggedStatistic {
    std::string label;
    int64_t value = 0;
    std::string unit;  // "clocks", "seconds", "KB/clock" or empty for a count
    const SummaryLine* row = nullptr;  // the line of summaryLines it is
};

enum class RunOutcome {
    Unfinished,  // the log ends before any final line
    Stopped,  // so does it, but as a run ended by a signal leaves it (told by the HitFiles, RunReport.h)
    Success,  // "Brindlemox: Done successfully."
    DecodeErrors,  // "Brindlemox: Done unsuccessfully(with decompress errors)?!"
    Failed,  // stopped by an error ("Can't open ...", "Error: ...")
};

struct RunLog {
    bool recognised = false;  // some line of a search run was found
    bool hasListSize = false;
    uint64_t listSize = 0;
    int promptsShown = 0;  // 0 when the prompts were not seen
    int groupsEntered = 0;  // from the prompts, else from the groups searched
    bool masterUsed = false;  // a master pattern was entered (or tried on some file)
    std::vector<LoggedFile> files;
    std::vector<LoggedHit> hits;
    bool hasFoundTotal[patternGroupCount] = {};
    uint64_t foundTotal[patternGroupCount] = {};  // the last "Found ... so far." of each group
    std::vector<LoggedStatistic> statistics;
    bool escPressed = false;
    bool endsInsideGroup = false;  // the last lines are a group's hits, without their "Found" line
    size_t cutLineBytes = 0;  // the bytes of a last line without its LF, left out
    RunOutcome outcome = RunOutcome::Unfinished;
    std::vector<std::string> messages;  // failure lines, as printed
    std::vector<std::string> warnings;  // what did not add up while reading
};

RunLog ParseRunLog(std::string_view log);

// The outcome as summary.json and the pages' data name it ("success", ...).
const char* OutcomeKey(RunOutcome outcome);

// The statistic of that label, or of that line of summaryLines; or null.
const LoggedStatistic* FindStatistic(const RunLog& log, std::string_view label);
const LoggedStatistic* FindStatistic(const RunLog& log, const SummaryLine* row);
