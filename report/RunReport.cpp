/*
 * Cross-checks a parsed run log against the answers file and the HitFiles, and judges whether they
 * tell of the same whole run. TakeAnswers should come before CompareWithHitFiles, because it may
 * raise log.groupsEntered, which decides whether a missing HitFile earns a notice. Disagreements
 * go to report.warnings, which AddsUp and WhyItDoesNotAddUp weigh together with the log's outcome,
 * while notices leave that verdict alone. CheckLoggedFiles touches no RunReport: it hands its
 * results back, and DecodeFailures counts them once they are in report.checks.
 */
#include "report/RunReport.h"

#include "platform/WholeFile.h"
#include "report/HitFileRecords.h"

void TakeAnswers(RunReport& report, const PatternSetRecord& patterns)
{
    report.patterns = patterns;
    report.hasPatterns = true;
    // Counting stops at the first empty main pattern: with groups 0, 1 and 3 filled, the result is
    // 2.
    int groups = 0;
    while (groups < 4 && patterns.group[groups].mainPattern.length != 0)
        ++groups;
    RunLog& log = report.log;
    // Without prompts, groupsEntered comes from the groups searched and may be too low, so the
    // answers can raise it but not lower it, and a difference is no warning.
    if (log.promptsShown == 0) {
        if (groups > log.groupsEntered)
            log.groupsEntered = groups;
    } else if (groups != log.groupsEntered) {
        report.warnings.push_back("the answers file gives " + std::to_string(groups) +
                                  " pattern groups, the run's prompts show " +
                                  std::to_string(log.groupsEntered) + ": is it this run's answers file?");
    }
}

void CompareWithHitFiles(RunReport& report, const std::string& hitFolder)
{
    for (int k = 0; k < 4; ++k) {
        std::string name = "Brindlemox.hits.pattern" + std::to_string(k + 1) + ".html";
        std::string bytes;
        std::vector<std::string> records;
        std::string path = hitFolder.empty() ? name : hitFolder + "/" + name;
        if (!ReadWholeFile(path, bytes)) {
            if (k < report.log.groupsEntered)
                report.notices.push_back(path + " was not found: the hits are taken from the log alone");
            continue;
        }
        if (!SplitHitFile(bytes, records)) {
            report.warnings.push_back(name + " does not start with a HitFile's head");
            continue;
        }
        report.hitFileRead[k] = true;
        report.hitFileRecords[k] = records.size();
        // Counts this group's hits in the log and is also the index of the record to compare. It
        // may run past the records, hence the bounds test before the lookup: 3 records against 5
        // hits end with next at 5 and differs set.
        size_t next = 0;
        bool differs = false;
        for (const LoggedHit& hit : report.log.hits) {
            if (hit.group != k)
                continue;
            if (next >= records.size() || records[next] != hit.text)
                differs = true;
            ++next;
        }
        // A log that matches but stops early leaves differs false, so the counts are compared too:
        // 5 records against 3 equal hits still warn.
        if (differs || next != records.size()) {
            report.warnings.push_back(name + " holds " + std::to_string(records.size()) +
                                      " hit lines; the log shows " + std::to_string(next) +
                                      (differs ? ", not all the same" : "") +
                                      ": were they written by another run?");
        }
    }
}

std::vector<DecodeCheck> CheckLoggedFiles(const RunLog& log, const RunSource& source,
                                          const std::function<void(size_t, uint64_t)>& progress,
                                          std::string& notice)
{
    notice.clear();
    if (log.outcome == RunOutcome::Success) {
        DecodeCheck clean;
        clean.checked = clean.opened = clean.byRun = true;
        return std::vector<DecodeCheck>(log.files.size(), clean);
    }
    std::vector<std::string> paths;
    for (size_t i = 0; i < log.files.size(); ++i)
        paths.push_back(ListedFilePath(source, i, log.files[i].name));
    std::vector<DecodeCheck> checks = CheckListedFiles(paths, progress);
    size_t unopened = 0;
    std::string first;
    for (size_t i = 0; i < paths.size(); ++i) {
        // The increment comes last in the condition, so it runs for unopened files alone, and just
        // the first of them sets the path named in the notice.
        if (checks[i].checked && !checks[i].opened && unopened++ == 0)
            first = paths[i];
    }
    if (unopened != 0) {
        notice = std::to_string(unopened) + (unopened == 1 ? " listed file" : " listed files") +
                 " could not be opened for the decode check (" + first + (unopened > 1 ? " and others" : "") +
                 (unopened == 1 ? "); it is" : "); they are") + " not counted as decode failures";
    }
    return checks;
}

size_t DecodeFailures(const RunReport& report)
{
    size_t failures = 0;
    for (const DecodeCheck& check : report.checks) {
        if (check.checked && check.opened && check.result != 0)
            ++failures;
    }
    return failures;
}

bool AddsUp(const RunReport& report)
{
    // DecodeErrors and Failed still add up: the question is whether the log is complete, not
    // whether the run went well.
    return report.warnings.empty() && report.log.outcome != RunOutcome::Unfinished;
}

std::string WhyItDoesNotAddUp(const RunReport& report)
{
    std::string why;
    if (report.log.outcome == RunOutcome::Unfinished)
        why = "the log ends before the run's last line";
    if (!report.warnings.empty())
        why += std::string(why.empty() ? "" : "; ") + "the log, the HitFiles and the answers disagree";
    return why;
}
