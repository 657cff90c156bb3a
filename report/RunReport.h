#pragma once
#include <string>
#include <vector>

#include "report/DecodeCheck.h"
#include "report/RunLog.h"
#include "run/PatternSet.h"

// Everything the report shows, gathered from the log, the answers file, the
// HitFiles and the listed files.
struct RunReport {
    RunLog log;
    bool hasPatterns = false;
    PatternSetRecord patterns{};
    std::vector<DecodeCheck> checks;  // one per logged file, when checked
    bool hitFileRead[4] = {};
    size_t hitFileRecords[4] = {};
    std::vector<std::string> warnings;  // the log's own, then those found here
};

// Takes the patterns of the run's answers file. The log's prompts tell how
// many groups the run had; answers that give another number are from some
// other run, which is noted in warnings.
void TakeAnswers(RunReport& report, const PatternSetRecord& patterns);

// Compares the hits of each group with the records of its HitFile (the
// bytes of the folder's Brindlemox.hits.patternK.html), noting every
// difference in warnings. A missing HitFile is noted too.
void CompareWithHitFiles(RunReport& report, const std::string& runFolder);

// Decodes every logged file again to name those that fail.
void CheckListedFiles(RunReport& report, const std::string& runFolder);

// Number of logged files whose check found a failure.
size_t DecodeFailures(const RunReport& report);
