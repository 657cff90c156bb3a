#pragma once
#include <functional>
#include <string>
#include <vector>

#include "report/DecodeCheck.h"
#include "report/HitPlaces.h"
#include "report/RunLog.h"
#include "report/RunSource.h"
#include "run/PatternSet.h"

// Everything the report shows, gathered from the log, the answers file, the
// HitFiles and the listed files.
struct RunReport {
    RunLog log;
    std::string source;  // where the run came from, in words
    std::string listFile, hitFilesWritten;  // from RunSource, "" when not known
    bool hasPatterns = false;
    PatternSetRecord patterns{};
    bool checked = false;  // the listed files were decoded again (not --no-check)
    std::vector<DecodeCheck> checks;  // one per logged file, when checked
    std::vector<HitPlace> places;  // one per hit, when the files were decoded again
    bool hitFileRead[patternGroupCount] = {};
    size_t hitFileRecords[patternGroupCount] = {};
    // Where the log, the HitFiles and the answers disagree: the log's own,
    // then those found here. The report then does not add up.
    std::vector<std::string> warnings;
    // What could not be looked at (a missing HitFile, a listed file the
    // decode check cannot open): the report holds less, but nothing disagrees.
    std::vector<std::string> notices;
};

// Takes the patterns of the run's answers file. The log's prompts tell how
// many groups the run had; answers that give another number are from some
// other run, which is noted in warnings.
void TakeAnswers(RunReport& report, const PatternSetRecord& patterns);

// Compares the hits of each group with the records of its HitFile (the
// bytes of the folder's Brindlemox.hits.patternK.html), noting every
// difference in warnings. A missing HitFile goes to the notices. A log that
// ends before the run's last line beside HitFiles without closing tags is of
// a run a signal stopped (RunOutcome::Stopped): the log and each HitFile
// must then agree as far as both go.
void CompareWithHitFiles(RunReport& report, const std::string& hitFolder);

// Decodes the logged files again, where the run found them, to name those
// that fail (see DecodeCheck.h) and to find the place of every hit in its
// file (report.checks and report.places). A run that ended "Done
// successfully" had no decode error: its files are clean by its own word,
// and only those with hits are decoded. The files that cannot be opened
// here, and hits not found in their file's text, are named in the notices.
// The decodes run on the pool's threads.
void CheckLoggedFiles(RunReport& report, const RunSource& source, WorkerPool& pool,
                      const std::function<void(size_t, uint64_t)>& progress);

// The place of log.hits[hit] in its file, or null when it is not known.
const HitPlace* PlaceOf(const RunReport& report, size_t hit);

// The decode speed of log.files[file] as the check measured it, in MiB a
// second; NaN when it was not decoded here, or too fast (under 1 ms) for
// its time to say much.
double CheckedSpeed(const RunReport& report, size_t file);

// Number of logged files whose check found a decode failure.
size_t DecodeFailures(const RunReport& report);

// True when the log, the HitFiles and the answers agree and the log is of a
// whole run (it ends with the run's last line).
bool AddsUp(const RunReport& report);
// Why it does not, in words ("the log ends before the run's last line").
std::string WhyItDoesNotAddUp(const RunReport& report);
