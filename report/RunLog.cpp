#include "report/RunLog.h"

#include <cstring>

#include "counters/ConsoleLines.h"
#include "run/PatternSet.h"

namespace {

const char promptEnd[] = "(hit only 'Enter' to skip): ";

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "1,234,567" (or "-12") as a number; false when the text is not one.
bool ParseGrouped(std::string_view text, int64_t& value)
{
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty())
        return false;
    uint64_t magnitude = 0;
    for (char c : text) {
        if (c == ',')
            continue;
        if (!IsDigit(c))
            return false;
        magnitude = magnitude * 10 + uint64_t(c - '0');
    }
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

// The hit echo: "ddd,ddd,ddd " and the line.
bool IsHitEcho(std::string_view line)
{
    if (line.size() < 12 || line[11] != ' ')
        return false;
    for (int i = 0; i < 11; ++i) {
        bool comma = i == 3 || i == 7;
        if (comma ? line[i] != ',' : !IsDigit(line[i]))
            return false;
    }
    return true;
}

// The prompts have no line end of their own, so with the answers from a file
// they share one line, and the next output follows the last prompt. Counts
// and removes them from the front of the line. A group's first nested prompt
// is shown only when its main pattern was given, so those prompts tell how
// many groups were entered.
int StripPrompts(std::string_view& line, int& groupsEntered)
{
    int count = 0;
    for (;;) {
        std::string_view rest = line;
        if (StartsWith(rest, "- "))
            rest.remove_prefix(2);
        if (!StartsWith(rest, "Input "))
            return count;
        size_t end = rest.find(promptEnd);
        if (end == std::string_view::npos)
            return count;
        std::string_view name = rest.substr(6, end - 6);
        if (name.size() == 23 && StartsWith(name, "Pattern") && EndsWith(name, "_NestedPattern1"))
            groupsEntered = name[7] - '0';
        line = rest.substr(end + sizeof promptEnd - 1);
        ++count;
    }
}

class LogReader {
public:
    explicit LogReader(RunLog& log) : log_(log) {}

    void Take(std::string_view line)
    {
        if (group_ >= 0 && TakeInGroup(line))
            return;
        if (StartsWith(line, "Input Master-pattern")) {
            log_.recognised = true;
            log_.promptsShown = StripPrompts(line, log_.groupsEntered);
        }
        TakeRunLine(line);
    }

    void Finish()
    {
        log_.endsInsideGroup = group_ >= 0;
        if (log_.promptsShown == 0) {
            for (const LoggedFile& file : log_.files) {
                for (int k = 0; k < patternGroupCount; ++k) {
                    if (file.groupHits[k] != 0 && k + 1 > log_.groupsEntered)
                        log_.groupsEntered = k + 1;
                }
            }
            for (int k = 0; k < patternGroupCount; ++k) {
                if (log_.hasFoundTotal[k] && k + 1 > log_.groupsEntered)
                    log_.groupsEntered = k + 1;
            }
        }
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
        if (IsHitEcho(line)) {
            LoggedHit hit;
            hit.number = log_.hits.size() + 1;
            hit.group = group_;
            hit.file = uint32_t(log_.files.size() - 1);
            hit.text.assign(line.substr(12));
            uint64_t printed = 0;
            for (int i = 0; i < 11; ++i) {
                if (line[i] != ',')
                    printed = printed * 10 + uint64_t(line[i] - '0');
            }
            if (printed != hit.number % 1000000000 && !numberWarned_) {
                log_.warnings.push_back("hit " + std::to_string(hit.number) + " is numbered differently in the log");
                numberWarned_ = true;
            }
            ++log_.files.back().groupHits[group_];
            ++groupSectionHits_;
            if (!hit.text.empty() && hit.text.back() == '\r')
                ++log_.files.back().hitsEndingInCr;
            log_.hits.push_back(std::move(hit));
            return true;
        }
        std::string_view number;
        if (MatchLine(line, groupTotalSensitiveLine, number) || MatchLine(line, groupTotalInsensitiveLine, number)) {
            int64_t total = 0;
            if (ParseGrouped(number, total)) {
                log_.hasFoundTotal[group_] = true;
                log_.foundTotal[group_] = uint64_t(total);
            }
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
            int64_t size = 0;
            log_.recognised = true;
            log_.hasListSize = ParseGrouped(line.substr(listSizeLine.before.size()), size);
            log_.listSize = uint64_t(size);
        } else if (std::string_view name; MatchLine(line, processingLine, name)) {
            LoggedFile file;
            file.name.assign(name);
            log_.files.push_back(std::move(file));
            log_.recognised = true;
        } else if (log_.files.empty()) {
            TakeEndLine(line);
        } else if (StartsWith(line, decodePerformanceStart)) {
            ReadThroughput(line.substr(decodePerformanceStart.size()), log_.files.back());
        } else if (line == masterSearchLine) {
            log_.files.back().masterChecked = true;
            log_.masterUsed = true;
        } else if (std::string_view k;
                   MatchLine(line, groupSearchLine, k) && k.size() == 1 && k[0] >= '1' && k[0] <= '4') {
            group_ = k[0] - '1';
            groupSectionHits_ = 0;
            log_.files.back().searched = true;
        } else {
            TakeEndLine(line);
        }
    }

    void TakeEndLine(std::string_view line)
    {
        std::string_view name;
        if (line == escLine) {
            log_.escPressed = true;
        } else if (line == doneLine) {
            log_.outcome = RunOutcome::Success;
        } else if (line == doneWithErrorsLine) {
            log_.outcome = RunOutcome::DecodeErrors;
        } else if (MatchLine(line, cantOpenLine, name) || StartsWith(line, "Error: ") ||
                   StartsWith(line, "Error code: ") || line == "Brindlemox: Needed memory allocation denied!") {
            log_.messages.emplace_back(line);
            log_.outcome = RunOutcome::Failed;
        } else if (StartsWith(line, "Total ")) {
            ReadStatistic(line);
        }
    }

    static void ReadThroughput(std::string_view figures, LoggedFile& file)
    {
        // "000,039KB/clock(EN) or 000,158KB/clock(DE)"
        size_t en = figures.find(encodedUnit);
        size_t de = figures.find(decodedUnit);
        const size_t unit = encodedUnit.size();
        int64_t encoded = 0, decoded = 0;
        if (en == std::string_view::npos || de == std::string_view::npos || de < en + unit)
            return;
        if (ParseGrouped(figures.substr(0, en), encoded) &&
            ParseGrouped(figures.substr(en + unit, de - en - unit), decoded)) {
            file.hasThroughput = true;
            file.encodedKbPerClock = uint64_t(encoded);
            file.decodedKbPerClock = uint64_t(decoded);
        }
    }

    void ReadStatistic(std::string_view line)
    {
        size_t colon = line.rfind(": ");
        if (colon == std::string_view::npos)
            return;
        LoggedStatistic statistic;
        statistic.label.assign(line.substr(0, colon));
        std::string_view rest = line.substr(colon + 2);
        while (!rest.empty() && rest.back() == ' ')
            rest.remove_suffix(1);
        static const char* const units[] = {" clocks", " seconds", "KB/clock"};
        for (const char* unit : units) {
            if (EndsWith(rest, unit)) {
                rest.remove_suffix(strlen(unit));
                statistic.unit = unit[0] == ' ' ? unit + 1 : unit;
                break;
            }
        }
        if (ParseGrouped(rest, statistic.value))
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
        if (end == std::string_view::npos && !StartsWith(line, "Input Master-pattern")) {
            result.cutLineBytes = line.size();
            break;
        }
        reader.Take(line);
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    }
    reader.Finish();
    return result;
}

const char* OutcomeKey(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Unfinished: return "unfinished";
    case RunOutcome::Stopped: return "stopped";
    case RunOutcome::Success: return "success";
    case RunOutcome::DecodeErrors: return "decode-errors";
    case RunOutcome::Failed: return "failed";
    }
    return "";
}

const LoggedStatistic* FindStatistic(const RunLog& log, std::string_view label)
{
    for (const LoggedStatistic& statistic : log.statistics) {
        if (statistic.label == label)
            return &statistic;
    }
    return nullptr;
}
