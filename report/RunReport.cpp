/*
 * Sets the parsed log against the answers, the HitFiles and the listed files as they decode now,
 * and gathers what it finds in one RunReport. The log must be in the report first. TakeAnswers
 * belongs before CompareWithHitFiles, because the count of groups entered decides which absent
 * HitFiles are mentioned. Contradictions go to warnings, which make AddsUp false; circumstances a
 * reader should know go to notices, which do not. The small functions at the end only read the
 * filled report.
 */
#include "report/RunReport.h"

#include <cmath>

#include "cluster/ClusterLayout.h"
#include "platform/WholeFile.h"
#include "report/CountText.h"
#include "report/HitFileRecords.h"

void TakeAnswers(RunReport& report, const PatternSetRecord& patterns)
{
    report.patterns = patterns;
    report.hasPatterns = true;
    int groups = 0;
    // Counting stops at the first group without a main pattern, so a pattern after such a gap does
    // not count.
    while (groups < patternGroupCount && patterns.group[groups].mainPattern.length != 0)
        ++groups;
    RunLog& log = report.log;
    // With no prompts in the log, the count so far comes from the groups that left hits or totals
    // and may be too low: a log that reached group 1 with answers for 3 groups gives 3. Prompts
    // are direct evidence, so a difference from them is a warning instead.
    if (log.promptsShown == 0) {
        if (groups > log.groupsEntered)
            log.groupsEntered = groups;
    } else if (groups != log.groupsEntered) {
        report.warnings.push_back("the answers file gives " + std::to_string(groups) +
                                  " pattern groups, the run's prompts show " + std::to_string(log.groupsEntered) +
                                  ": is it this run's answers file?");
    }
}

// Works in two passes. Whether the run was stopped depends on the closing tags of all the HitFiles
// together, and that decides how a difference in any one of them is judged, so the files are all
// read before the first is compared.
void CompareWithHitFiles(RunReport& report, const std::string& hitFolder)
{
    RunLog& log = report.log;
    std::vector<std::string> records[patternGroupCount];
    bool closed[patternGroupCount] = {}, anyRead = false, anyClosed = false;
    for (int k = 0; k < patternGroupCount; ++k) {
        const std::string name = layout::HitFileName(k + 1);
        std::string bytes;
        std::string path = hitFolder.empty() ? name : hitFolder + "/" + name;
        if (!ReadWholeFile(path, bytes)) {
            // Only a group that was entered is expected to have a HitFile; for the others its
            // absence is passed over.
            if (k < log.groupsEntered)
                report.notices.push_back(path + " was not found: the hits are taken from the log alone");
            continue;
        }
        if (!SplitHitFile(bytes, records[k], &closed[k])) {
            report.warnings.push_back(name + " does not start with a HitFile's head");
            continue;
        }
        // Set only after the head was accepted, so the second pass skips absent files and those
        // with a foreign head alike.
        report.hitFileRead[k] = true;
        report.hitFileRecords[k] = records[k].size();
        anyRead = true;
        anyClosed = anyClosed || closed[k];
    }
    // A log that ends before the run's last line, beside HitFiles that have
    // no closing tags: the run was ended by a signal (its console and its
    // HitFiles keep what was written up to then), not cut short afterwards.
    if (log.outcome == RunOutcome::Unfinished && anyRead && !anyClosed)
        log.outcome = RunOutcome::Stopped;
    // Still Unfinished here means that no HitFile was read or that at least one is closed; only
    // the second case tells that the run got to its end.
    if (log.outcome == RunOutcome::Unfinished && anyClosed)
        report.notices.push_back("the HitFiles have their closing tags, which a run writes at its end: the log "
                                 "was cut short after the run");
    const bool stopped = log.outcome == RunOutcome::Stopped;
    if (stopped && log.cutLineBytes != 0)
        report.notices.push_back("the log's last line is cut short after " +
                                 Counted(log.cutLineBytes, "byte", "bytes") + "; it is left out");

    for (int k = 0; k < patternGroupCount; ++k) {
        if (!report.hitFileRead[k])
            continue;
        const std::string name = layout::HitFileName(k + 1);
        size_t shown = 0;
        bool differs = false;
        for (const LoggedHit& hit : log.hits) {
            if (hit.group != k)
                continue;
            // Only the lines that both sides have are compared by text. A surplus on either side
            // shows in the counts: 10 hits shown and 12 held, with the first 10 equal, leaves
            // differs false.
            if (shown < records[k].size() && records[k][shown] != hit.text)
                differs = true;
            ++shown;
        }
        const size_t held = records[k].size();
        // In a stopped run a surplus at the end is a notice, such as 2 lines after the log's last
        // for 12 held and 10 shown. A differing text is not explained by the stop and falls
        // through to the warning.
        if (stopped && !differs) {
            // Stopped between writing a hit to the console and to its
            // HitFile, the one may hold a few lines more than the other.
            if (held > shown)
                report.notices.push_back(name + " holds " + Counted(held - shown, "hit line", "hit lines") +
                                         " after the log's last: the run wrote them as it was stopped, after its "
                                         "console's last whole line; they are not in this report");
            else if (shown > held)
                report.notices.push_back("the log shows " + Counted(shown - held, "hit", "hits") + " of group " +
                                         std::to_string(k + 1) + " after the last line of " + name +
                                         ": the run was stopped before writing them there");
            continue;
        }
        if (differs || shown != held) {
            report.warnings.push_back(name + " holds " + std::to_string(held) + " hit lines; the log shows " +
                                      std::to_string(shown) + (differs ? ", not all the same" : "") +
                                      ": were they written by another run?");
        }
    }
}

// Decodes the listed files through the pool and looks up each hit's place in the decoded text.
// paths, wanted, fileHits, missing and report.checks all share the index of log.files, while
// report.places shares that of log.hits.
void CheckLoggedFiles(RunReport& report, const RunSource& source, WorkerPool& pool,
                      const std::function<void(size_t, uint64_t)>& progress)
{
    const RunLog& log = report.log;
    std::vector<std::vector<size_t>> fileHits(log.files.size());
    for (size_t i = 0; i < log.hits.size(); ++i)
        fileHits[log.hits[i].file].push_back(i);
    std::vector<std::string> paths;
    std::vector<bool> wanted;
    for (size_t i = 0; i < log.files.size(); ++i) {
        paths.push_back(ListedFilePath(source, i, log.files[i].name));
        // After a successful run only files with hits are decoded, for their line numbers; after
        // any other outcome every file is, to find out which ones decode.
        wanted.push_back(log.outcome != RunOutcome::Success || !fileHits[i].empty());
    }
    // Each file's hits have their own places and count, written by the one
    // thread that decoded the file.
    report.checked = true;
    // Sized before the threads start and not resized while they run. Each hit index is in exactly
    // one file's list, so the threads write to separate elements and need no lock.
    report.places.assign(log.hits.size(), HitPlace());
    std::vector<size_t> missing(log.files.size(), 0);
    report.checks = CheckListedFiles(
        paths, wanted,
        [&](size_t file, std::string_view text) {
            missing[file] = PlaceFileHits(text, log, fileHits[file], report.places);
        },
        pool, progress);
    // The files left out above count as opened and checked on the word of the run's own success
    // line. byRun marks them, so that CheckedSpeed gives no speed for a decode that was not timed
    // here.
    if (log.outcome == RunOutcome::Success) {
        for (DecodeCheck& check : report.checks) {
            if (!check.checked)
                check.checked = check.opened = check.byRun = true;
        }
    }

    size_t unopened = 0, unplaced = 0, unplacedFiles = 0;
    std::string firstUnopened, firstUnplaced;
    for (size_t i = 0; i < paths.size(); ++i) {
        const DecodeCheck& check = report.checks[i];
        // The increment is reached only when the tests before it hold, so it counts just the files
        // that would not open, and its old value 0 picks out the first for the message.
        if (check.checked && !check.opened && unopened++ == 0)
            firstUnopened = paths[i];
        // A file that did not open is left to the other notice, so its hits are not reported
        // twice.
        if (check.opened && missing[i] != 0) {
            unplaced += missing[i];
            if (unplacedFiles++ == 0)
                firstUnplaced = paths[i];
        }
    }
    if (unopened != 0) {
        report.notices.push_back(std::to_string(unopened) + (unopened == 1 ? " listed file" : " listed files") +
                                 " could not be opened for the decode check (" + firstUnopened +
                                 (unopened > 1 ? " and others" : "") +
                                 (unopened == 1 ? "); it is not counted as a decode failure, and its"
                                                : "); they are not counted as decode failures, and their") +
                                 " hits have no line numbers");
    }
    if (unplaced != 0) {
        // For 5 hits in 3 files the text names the first file and adds "and 2 other files".
        report.notices.push_back(
            Counted(unplaced, "hit is", "hits are") + " not in the text of " + firstUnplaced +
            (unplacedFiles > 1 ? " and " + Counted(unplacedFiles - 1, "other file", "other files") : std::string()) +
            " as it decodes now: has it changed since the run? Those hits have no line numbers");
    }
}

// Null when CheckLoggedFiles has not run, when the index is out of range, or when the hit was not
// found in the text. The pointer leads into report.places.
const HitPlace* PlaceOf(const RunReport& report, size_t hit)
{
    return hit < report.places.size() && report.places[hit].found ? &report.places[hit] : nullptr;
}

// Decoded MiB per second: 52428800 bytes in 0.5 seconds give 100. NAN stands for no figure and
// compares unequal even to itself, so callers need std::isnan.
double CheckedSpeed(const RunReport& report, size_t file)
{
    // Shorter times say little about speed, and a time of zero would make the division below
    // meaningless.
    constexpr double fewestSeconds = 0.001;
    if (file >= report.checks.size())
        return NAN;
    const DecodeCheck& check = report.checks[file];
    if (!check.checked || !check.opened || check.byRun || check.seconds < fewestSeconds)
        return NAN;
    return double(check.decodedBytes) / check.seconds / (1 << 20);
}

size_t DecodeFailures(const RunReport& report)
{
    size_t failures = 0;
    for (const DecodeCheck& check : report.checks) {
        // A file that could not be opened is no decode failure; it has its own notice.
        if (check.checked && check.opened && check.result != 0)
            ++failures;
    }
    return failures;
}

// A Stopped run can add up, so the answer may change once CompareWithHitFiles has turned
// Unfinished into Stopped.
bool AddsUp(const RunReport& report)
{
    return report.warnings.empty() && report.log.outcome != RunOutcome::Unfinished;
}

// Empty exactly when AddsUp is true, as it tests the same two conditions; when both fail, the
// reasons are joined by "; ".
std::string WhyItDoesNotAddUp(const RunReport& report)
{
    std::string why;
    if (report.log.outcome == RunOutcome::Unfinished)
        why = "the log ends before the run's last line";
    if (!report.warnings.empty())
        why += std::string(why.empty() ? "" : "; ") + "the log, the HitFiles and the answers disagree";
    return why;
}
