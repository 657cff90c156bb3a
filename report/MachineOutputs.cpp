/*
 * Turns a RunReport into text for other programs: one JSON object per hit, a CSV table of the same
 * hits, and a JSON summary of the whole run. The report is only read; the result is a string built
 * from front to back. Names and patterns share one encoding helper, so bytes that are not UTF-8
 * still give valid JSON. SummaryJson writes the first members itself and then passes its string to
 * helpers such as AppendGroups, which begin with a comma, so they must run after the first member
 * and before the closing brace.
 */
#include "report/MachineOutputs.h"

#include <cmath>
#include <cstdio>

#include "report/TextEscape.h"

namespace {

// File names are bytes as well; a name that is not UTF-8 goes as base64.
void AppendJsonName(std::string& out, const std::string& name)
{
    // The value is either a plain string or an object with a single "bytes" member, so a reader
    // has to accept both. A name holding the byte 0xFF, which never occurs in UTF-8, takes the
    // object form.
    if (IsUtf8(name)) {
        out += '"';
        AppendJsonString(out, name);
        out += '"';
    } else {
        out += "{\"bytes\":\"";
        AppendBase64(out, name);
        out += "\"}";
    }
}

void AppendPattern(std::string& out, const PatternAnswer& answer)
{
    // The pattern is copied by its stored length rather than up to a zero byte, then follows the
    // same string-or-bytes rule as a name.
    AppendJsonName(out, std::string(answer.text, answer.length));
}

}  // namespace

std::string HitsJsonLines(const RunReport& report)
{
    std::string out;
    // PlaceOf is asked by the position in log.hits, not by hit.number, so the loop needs the index
    // and not just the hit.
    for (size_t i = 0; i < report.log.hits.size(); ++i) {
        const LoggedHit& hit = report.log.hits[i];
        // Groups count from 0 in memory and from 1 in the output: hit.group 0 is written as 1.
        out +=
            "{\"number\":" + std::to_string(hit.number) + ",\"group\":" + std::to_string(hit.group + 1) + ",\"file\":";
        AppendJsonName(out, report.log.files[hit.file].name);
        const HitPlace* place = PlaceOf(report, i);
        out += ",\"lineNumber\":";
        // A hit without a place gets null for both numbers. Zero would not do, since offset 0 is
        // the real place of a file's first line.
        out += place ? std::to_string(place->lineNumber) : "null";
        out += ",\"offset\":";
        out += place ? std::to_string(place->offset) : "null";
        out += ",\"line\":";
        AppendJsonLine(out, hit.text);
        // The newline ends the last object too, so outputs can be joined end to end, and a log
        // without hits gives an empty string.
        out += "}\n";
    }
    return out;
}

std::string HitsCsv(const RunReport& report)
{
    std::string out = "number,group,file,lineNumber,offset,line\r\n";
    for (size_t i = 0; i < report.log.hits.size(); ++i) {
        const LoggedHit& hit = report.log.hits[i];
        out += std::to_string(hit.number) + "," + std::to_string(hit.group + 1) + ",";
        AppendCsvField(out, report.log.files[hit.file].name);
        const HitPlace* place = PlaceOf(report, i);
        out += ',';
        if (place) {
            out += std::to_string(place->lineNumber);
            out += ',';
            out += std::to_string(place->offset);
        } else {
            out += ',';
        }
        out += ',';
        AppendCsvField(out, hit.text);
        out += "\r\n";
    }
    return out;
}

namespace {

// "groups": per group its hits in the log and records in its HitFile, and
// its patterns when the answers were read.
void AppendGroups(std::string& out, const RunReport& report)
{
    const RunLog& log = report.log;
    out += ",\n  \"groups\": [";
    for (int k = 0; k < log.groupsEntered; ++k) {
        // The group's total is summed from the per-file counts, not counted from log.hits.
        uint64_t hits = 0;
        for (const LoggedFile& file : log.files)
            hits += file.groupHits[k];
        // The std::string around the separator is needed: two C string literals cannot be joined
        // with +. A HitFile that was not read gives null, which keeps it apart from one read with
        // 0 records.
        out += std::string(k ? ", " : "") + "{\"group\": " + std::to_string(k + 1) +
               ", \"hits\": " + std::to_string(hits) + ", \"hitFileRecords\": " +
               (report.hitFileRead[k] ? std::to_string(report.hitFileRecords[k]) : std::string("null"));
        if (report.hasPatterns) {
            const PatternGroup& group = report.patterns.group[k];
            out += ", \"mainPattern\": ";
            AppendPattern(out, group.mainPattern);
            out += ", \"nestedPatterns\": [";
            // The list ends at the first empty nested pattern, so one standing after a gap would
            // not be written. The bound is tested first to keep the index inside the array.
            for (int n = 0; n < nestedPatternCount && group.nestedPattern[n].length != 0; ++n) {
                if (n)
                    out += ", ";
                AppendPattern(out, group.nestedPattern[n]);
            }
            out += "]";
        }
        out += "}";
    }
    out += "]";
}

// "decodeFailures": the files the check decoded with an error; null
// without the check.
void AppendDecodeFailures(std::string& out, const RunReport& report)
{
    out += ",\n  \"decodeFailures\": ";
    // Null means that nobody looked, while an empty array means that the check ran and found no
    // failure.
    if (!report.checked) {
        out += "null";
        return;
    }
    out += "[";
    // Entries are skipped, so the index cannot tell whether a comma is due. With failures at
    // indices 2 and 5, the flag puts one comma between them and none before the first.
    bool first = true;
    for (size_t i = 0; i < report.checks.size(); ++i) {
        const DecodeCheck& check = report.checks[i];
        // A file that could not be opened is not counted as a decode failure; it shows as
        // "not-found" in perFile instead.
        if (!check.checked || !check.opened || check.result == 0)
            continue;
        out += first ? "" : ", ";
        first = false;
        out += "{\"file\": ";
        AppendJsonName(out, report.log.files[i].name);
        out += ", \"result\": " + std::to_string(check.result) + "}";
    }
    out += "]";
}

// "perFile": a line per file of the log.
void AppendPerFile(std::string& out, const RunReport& report)
{
    const RunLog& log = report.log;
    out += ",\n  \"perFile\": [";
    for (size_t i = 0; i < log.files.size(); ++i) {
        const LoggedFile& file = log.files[i];
        out += std::string(i ? ",\n    " : "\n    ") + "{\"file\": ";
        AppendJsonName(out, file.name);
        // The checks may be fewer than the files, so the bound comes first. A file that was not
        // checked has no "decode" member at all.
        if (i < report.checks.size() && report.checks[i].checked)
            out += std::string(", \"decode\": \"") +
                   (!report.checks[i].opened       ? "not-found"
                    : report.checks[i].result == 0 ? "clean"
                                                   : "failed") +
                   "\"";
        out += ", \"searched\": ";
        out += file.searched ? "true" : "false";
        out += ", \"hits\": [";
        for (int k = 0; k < log.groupsEntered; ++k)
            out += (k ? ", " : "") + std::to_string(file.groupHits[k]);
        out += "], \"decodedKbPerClockSoFar\": " + std::to_string(file.decodedKbPerClock) +
               ", \"encodedKbPerClockSoFar\": " + std::to_string(file.encodedKbPerClock);
        double speed = CheckedSpeed(report, i);
        // JSON has no NaN, so the buffer starts as null and is overwritten only when there is a
        // speed.
        char figure[40] = "null";
        if (!std::isnan(speed))
            snprintf(figure, sizeof figure, "%.1f", speed);
        out += std::string(", \"checkMiBPerSecond\": ") + figure + "}";
    }
    out += "]";
}

// "statistics": the log's statistics block, by label.
void AppendStatistics(std::string& out, const RunLog& log)
{
    out += ",\n  \"statistics\": {";
    for (size_t i = 0; i < log.statistics.size(); ++i) {
        const LoggedStatistic& statistic = log.statistics[i];
        out += std::string(i ? ",\n    \"" : "\n    \"");
        AppendJsonString(out, statistic.label);
        out += "\": {\"value\": " + std::to_string(statistic.value) + ", \"unit\": \"" + statistic.unit + "\"}";
    }
    out += "}";
}

// Appends just the array, so the caller writes the key before it. The entries may be any messages,
// and they get the same string-or-bytes form as file names.
void AppendNameList(std::string& out, const std::vector<std::string>& names)
{
    out += "[";
    for (size_t i = 0; i < names.size(); ++i) {
        out += i ? ", " : "";
        AppendJsonName(out, names[i]);
    }
    out += "]";
}

}  // namespace

std::string SummaryJson(const RunReport& report)
{
    const RunLog& log = report.log;
    // The outcome has to stay the first member: the later ones bring their own leading comma.
    std::string out = "{\n  \"outcome\": \"";
    out += OutcomeKey(log.outcome);
    out += "\"";
    if (log.outcome == RunOutcome::Stopped)
        out += ", \"stoppedAfterFile\": " + std::to_string(log.files.size());
    out += ",\n  \"addsUp\": ";
    out += AddsUp(report) ? "true" : "false";
    // One line, which the run's timings do not change but where it was may.
    out += ",\n  \"source\": ";
    AppendJsonName(out, report.source);
    out += ", \"listFile\": ";
    if (report.listFile.empty())
        out += "null";
    else
        AppendJsonName(out, report.listFile);
    out += ", \"hitFilesWritten\": ";
    if (report.hitFilesWritten.empty())
        out += "null";
    else
        AppendJsonName(out, report.hitFilesWritten);
    out += ",\n  \"escPressed\": ";
    out += log.escPressed ? "true" : "false";
    // A size the log does not give becomes null, so it cannot be mistaken for an empty list file
    // of size 0.
    out += ",\n  \"listSize\": " + (log.hasListSize ? std::to_string(log.listSize) : std::string("null"));
    out += ",\n  \"files\": " + std::to_string(log.files.size());
    out += ",\n  \"hits\": " + std::to_string(log.hits.size());
    AppendGroups(out, report);
    if (report.hasPatterns) {
        out += ",\n  \"masterPattern\": ";
        AppendPattern(out, report.patterns.masterPattern);
    }
    AppendDecodeFailures(out, report);
    AppendPerFile(out, report);
    AppendStatistics(out, log);
    out += ",\n  \"warnings\": ";
    AppendNameList(out, report.warnings);
    out += ",\n  \"notices\": ";
    AppendNameList(out, report.notices);
    out += "\n}\n";
    return out;
}
