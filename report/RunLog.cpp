/*
 * Turns a saved console log into a RunLog in one forward pass. ParseRunLog cuts the text at each
 * LF and feeds the lines to a LogReader, which writes straight into the RunLog it was given. The
 * reader is either outside a group or inside the hits of one, where a line is tried first as a hit
 * or a total. Hits and search marks go to the file listed last, so the order of the lines carries
 * their meaning. Finish has to come after the last line, since it settles what only the whole log
 * can tell.
 */
#include "report/RunLog.h"

#include "console/ConsoleLines.h"
#include "run/PatternSet.h"

namespace {

// substr clamps its count to the text's length, so a text shorter than the prefix compares unequal
// and nothing is read past its end.
bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Whether the line starts with the master pattern's prompt, the first the
// run shows.
bool StartsWithMasterPrompt(std::string_view line)
{
    PromptedPattern pattern;
    size_t length;
    return MatchPrompt(line, pattern, length) && pattern.group < 0;
}

// The prompts have no line end of their own, so with the answers from a file
// they share one line, and the next output follows the last prompt. Counts
// and removes them from the front of the line. A group's first nested prompt
// is shown only when its main pattern was given, so those prompts tell how
// many groups were entered.
int StripPrompts(std::string_view& line, int& groupsEntered)
{
    int count = 0;
    PromptedPattern pattern;
    size_t length;
    // The line is the caller's own view: each round drops the matched prompt from it, until only
    // the output that follows the last prompt is left.
    while (MatchPrompt(line, pattern, length)) {
        // The last such prompt decides: first nested prompts of groups 0 and 1 leave 2 here.
        if (pattern.nested == 0 && pattern.group < patternGroupCount)
            groupsEntered = pattern.group + 1;
        line.remove_prefix(length);
        ++count;
    }
    return count;
}

// Holds a reference, so the RunLog must outlive the reader. group_ is -1 outside a group's hits
// and becomes 0 or more only after a file was listed, which is what makes files.back() valid in
// TakeInGroup.
class LogReader {
public:
    explicit LogReader(RunLog& log) : log_(log) {}

    void Take(std::string_view line)
    {
        // When TakeInGroup returns false it has already left the group, and the same line goes on
        // to be read as a run line, so that a file name there is not lost.
        if (group_ >= 0 && TakeInGroup(line))
            return;
        if (StartsWithMasterPrompt(line)) {
            log_.recognised = true;
            log_.promptsShown = StripPrompts(line, log_.groupsEntered);
        }
        TakeRunLine(line);
    }

    void Finish()
    {
        log_.endsInsideGroup = group_ >= 0;
        // Without prompts the highest group that left a trace gives the count: hits in group index
        // 2 alone make it 3. TakeAnswers may still raise it.
        if (log_.promptsShown == 0) {
            for (const LoggedFile& file : log_.files) {
                for (int k = 0; k < patternGroupCount; ++k) {
                    if (file.groupHits[k] != 0 && k + 1 > log_.groupsEntered)
                        log_.groupsEntered = k + 1;
                }
            }
            // A group can have a total without a single hit, so the totals are looked at as well.
            for (int k = 0; k < patternGroupCount; ++k) {
                if (log_.hasFoundTotal[k] && k + 1 > log_.groupsEntered)
                    log_.groupsEntered = k + 1;
            }
        }
        // The subtraction below wraps around in unsigned arithmetic and the additions bring it
        // back: with 8 hits in group k, 3 of them in the section still open, counted starts at
        // 2^64 - 3 and ends at 5, which is what the last total covers.
        for (int k = 0; k < patternGroupCount; ++k) {
            // The hits of a group whose "Found" line the log does not reach
            // are not in the total it shows.
            uint64_t counted = k == group_ ? 0 - groupSectionHits_ : 0;
            for (const LoggedFile& file : log_.files)
                counted += file.groupHits[k];
            if (log_.hasFoundTotal[k] && log_.foundTotal[k] != counted) {
                log_.warnings.push_back("group " + std::to_string(k + 1) + ": the log's total " +
                                        std::to_string(log_.foundTotal[k]) + " differs from the " +
                                        std::to_string(counted) + " hits it shows");
            }
        }
    }

private:
    bool TakeInGroup(std::string_view line)
    {
        uint64_t printed;
        std::string_view text;
        if (MatchHitEcho(line, printed, text)) {
            LoggedHit hit;
            hit.number = log_.hits.size() + 1;
            hit.group = group_;
            hit.file = uint32_t(log_.files.size() - 1);
            hit.text.assign(text);
            // The log prints the number's lowest nine digits, so hit 1000000001 appears as 1 and
            // only the remainder is compared. One missing line shifts every later number, hence a
            // single warning.
            if (printed != hit.number % 1000000000 && !numberWarned_) {
                log_.warnings.push_back("hit " + std::to_string(hit.number) + " is numbered differently in the log");
                numberWarned_ = true;
            }
            ++log_.files.back().groupHits[group_];
            ++groupSectionHits_;
            if (!hit.text.empty() && hit.text.back() == '\r')
                ++log_.files.back().hitsEndingInCr;
            // The move may empty hit.text, so the CR test has to come before it. Hits are only
            // appended, which keeps hits[i].number at i + 1.
            log_.hits.push_back(std::move(hit));
            return true;
        }
        uint64_t total;
        if (bool caseSensitive; MatchGroupTotal(line, total, caseSensitive)) {
            log_.hasFoundTotal[group_] = true;
            // The total runs on over the files, so each one replaces the group's previous total.
            log_.foundTotal[group_] = total;
            group_ = -1;
            return true;
        }
        // Anything else ends the group's hits (a log cut short or edited).
        log_.warnings.push_back("a group's hits end without their \"Found\" line");
        group_ = -1;
        return false;
    }

    void TakeRunLine(std::string_view line)
    {
        if (StartsWith(line, listSizeLine.before)) {
            uint64_t size = 0;
            log_.recognised = true;
            // The start of the line is enough to recognise the log; hasListSize stays false when
            // the line as a whole does not match.
            log_.hasListSize = MatchListSize(line, size);
            log_.listSize = size;
        } else if (std::string_view name; MatchLine(line, processingLine, name)) {
            LoggedFile file;
            file.name.assign(name);
            log_.files.push_back(std::move(file));
            log_.recognised = true;
        } else if (log_.files.empty()) {
            // The branches after this one write to files.back(), which needs a listed file.
            TakeEndLine(line);
        } else if (uint64_t encoded, decoded; MatchDecodePerformance(line, encoded, decoded)) {
            LoggedFile& file = log_.files.back();
            file.hasThroughput = true;
            file.encodedKbPerClock = encoded;
            file.decodedKbPerClock = decoded;
        } else if (line == masterSearchLine) {
            log_.files.back().masterChecked = true;
            log_.masterUsed = true;
        } else if (int k; MatchGroupSearch(line, k) && k >= 0 && k < patternGroupCount) {
            // From the next line on TakeInGroup reads the hits. The range test on k keeps the
            // indexing of groupHits and foundTotal within bounds.
            group_ = k;
            groupSectionHits_ = 0;
            log_.files.back().searched = true;
        } else {
            TakeEndLine(line);
        }
    }

    void TakeEndLine(std::string_view line)
    {
        std::string_view name;
        // Esc only sets a flag. Each final or failure line overwrites the outcome, so the last one
        // in the log stands.
        if (line == escLine) {
            log_.escPressed = true;
        } else if (line == doneLine) {
            log_.outcome = RunOutcome::Success;
        } else if (line == doneWithErrorsLine) {
            log_.outcome = RunOutcome::DecodeErrors;
        } else if (MatchLine(line, cantOpenLine, name) || MatchLine(line, errorLine, name) ||
                   MatchLine(line, errorCodeLine, name) || line == memoryDeniedLine) {
            log_.messages.emplace_back(line);
            log_.outcome = RunOutcome::Failed;
        } else {
            ReadStatistic(line);
        }
    }

    void ReadStatistic(std::string_view line)
    {
        const SummaryLine* row;
        uint64_t figure;
        // A line that matches nothing is passed over without a warning.
        if (!MatchSummaryLine(line, row, figure))
            return;
        LoggedStatistic statistic;
        statistic.label.assign(SummaryLabel(*row));
        // A figure of 2^63 or more turns negative here: 2^64 - 1 becomes -1.
        statistic.value = int64_t(figure);
        statistic.unit.assign(SummaryUnit(*row));
        statistic.row = row;
        log_.statistics.push_back(std::move(statistic));
    }

    RunLog& log_;
    int group_ = -1;
    uint64_t groupSectionHits_ = 0;  // hits shown since group_'s announcement
    bool numberWarned_ = false;
};

}  // namespace

RunLog ParseRunLog(std::string_view log)
{
    RunLog result;
    LogReader reader(result);
    while (!log.empty()) {
        size_t end = log.find('\n');
        std::string_view line = log.substr(0, end);
        // Every line the run prints ends with LF but its prompts: a last line
        // without one is the part of a line that a log cut short holds.
        if (end == std::string_view::npos && !StartsWithMasterPrompt(line)) {
            // For "abc\nde" the reader gets "abc" and this is 2. Finish still runs after the
            // break.
            result.cutLineBytes = line.size();
            break;
        }
        reader.Take(line);
        // npos + 1 would wrap to 0 and the loop would never end, so a last line without LF removes
        // all that is left.
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    }
    reader.Finish();
    return result;
}

const char* OutcomeKey(RunOutcome outcome)
{
    // Without a default label a compiler can warn about an enumerator that has no key; the empty
    // string is only for a value outside the enumerators.
    switch (outcome) {
    case RunOutcome::Unfinished: return "unfinished";
    case RunOutcome::Stopped: return "stopped";
    case RunOutcome::Success: return "success";
    case RunOutcome::DecodeErrors: return "decode-errors";
    case RunOutcome::Failed: return "failed";
    }
    return "";
}

// Gives the first match when a label occurs twice. The pointer leads into log.statistics and holds
// only while that vector is unchanged.
const LoggedStatistic* FindStatistic(const RunLog& log, std::string_view label)
{
    for (const LoggedStatistic& statistic : log.statistics) {
        if (statistic.label == label)
            return &statistic;
    }
    return nullptr;
}

const LoggedStatistic* FindStatistic(const RunLog& log, const SummaryLine* row)
{
    for (const LoggedStatistic& statistic : log.statistics) {
        // A null row finds nothing, not even a statistic whose own row is null.
        if (row && statistic.row == row)
            return &statistic;
    }
    return nullptr;
}
