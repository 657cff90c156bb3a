#include "report/RunReport.h"

#include "platform/WholeFile.h"
#include "report/HitFileRecords.h"

void TakeAnswers(RunReport& report, const PatternSetRecord& patterns)
{
    report.patterns = patterns;
    report.hasPatterns = true;
    int groups = 0;
    while (groups < 4 && patterns.group[groups].mainPattern.length != 0)
        ++groups;
    RunLog& log = report.log;
    if (log.promptsShown == 0) {
        if (groups > log.groupsEntered)
            log.groupsEntered = groups;
    } else if (groups != log.groupsEntered) {
        report.warnings.push_back("the answers file gives " + std::to_string(groups) +
                                  " pattern groups, the run's prompts show " +
                                  std::to_string(log.groupsEntered) + ": is it this run's answers file?");
    }
}

void CompareWithHitFiles(RunReport& report, const std::string& runFolder)
{
    for (int k = 0; k < 4; ++k) {
        std::string name = "Brindlemox.hits.pattern" + std::to_string(k + 1) + ".html";
        std::string bytes;
        std::vector<std::string> records;
        if (!ReadWholeFile(runFolder.empty() ? name : runFolder + "/" + name, bytes)) {
            if (k < report.log.groupsEntered)
                report.warnings.push_back(name + " was not found: the hits are taken from the log alone");
            continue;
        }
        if (!SplitHitFile(bytes, records)) {
            report.warnings.push_back(name + " does not start with a HitFile's head");
            continue;
        }
        report.hitFileRead[k] = true;
        report.hitFileRecords[k] = records.size();
        size_t next = 0;
        bool differs = false;
        for (const LoggedHit& hit : report.log.hits) {
            if (hit.group != k)
                continue;
            if (next >= records.size() || records[next] != hit.text)
                differs = true;
            ++next;
        }
        if (differs || next != records.size()) {
            report.warnings.push_back(name + " holds " + std::to_string(records.size()) +
                                      " hit lines; the log shows " + std::to_string(next) +
                                      (differs ? ", not all the same" : "") +
                                      ": were they written by another run?");
        }
    }
}

void CheckListedFiles(RunReport& report, const std::string& runFolder)
{
    report.checks.clear();
    for (const LoggedFile& file : report.log.files)
        report.checks.push_back(CheckListedFile(runFolder, file.name));
}

size_t DecodeFailures(const RunReport& report)
{
    size_t failures = 0;
    for (const DecodeCheck& check : report.checks) {
        if (check.checked && (!check.opened || check.result != 0))
            ++failures;
    }
    return failures;
}
