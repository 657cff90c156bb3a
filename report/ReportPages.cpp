/*
 * Builds the HTML pages of the report as strings: the index page, an index for a set of hits, and
 * the numbered pages that show the hit lines. HitSets comes first; it sorts the hits into sets by
 * run, group and file, and the page functions take those sets and turn positions in them into page
 * names. Links work only if the same sets and the same nonzero page size are used for all the
 * pages. The section helpers append to one page string in display order, and text taken from the
 * run is escaped with Html or a similar TextEscape call.
 */
#include "report/ReportPages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "report/CountText.h"
#include "report/NestedMarks.h"
#include "report/SvgChart.h"
#include "report/TextEscape.h"

namespace {

// Light, and dark where the reader's system asks for it. The charts' rules
// and texts take their colours from here too.
const char style[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "td,th{border:1px solid #ccc;padding:2px 8px;text-align:left;vertical-align:top}"
    "td.count{text-align:right;font-variant-numeric:tabular-nums}"
    ".t{font-family:monospace;white-space:pre;tab-size:8}"
    ".raw{color:#b00;background:#fee;border-radius:2px}"
    ".warning{color:#940}.failure{color:#b00}.notice{color:#555}"
    ".r{white-space:nowrap}"
    "nav.pager{margin:.6em 0;line-height:1.8}"
    "nav.pager a,nav.pager b{display:inline-block;min-width:2em;padding:0 .3em;text-align:center;white-space:nowrap}"
    "nav.pager b{background:#224;color:#fff;border-radius:3px}"
    ".pages{display:grid;grid-template-columns:repeat(auto-fill,minmax(13em,1fr));gap:.2em 1em}"
    "ol.t{margin:0 0 .8em;white-space:normal}"
    "ol.t li{white-space:pre-wrap;tab-size:8}"
    "ol.t li::marker{color:#666}"
    "ol.at li{padding-left:calc(var(--w) + 2ch);text-indent:calc(-1 * (var(--w) + 2ch))}"
    "ol.at li::before{content:attr(data-l);display:inline-block;width:var(--w);padding-right:.5ch;"
    "margin-right:1ch;border-right:1px solid #bbb;text-align:right;text-indent:0;color:#666}"
    "ol.at li::after{content:\"\\2003 byte \" attr(data-o);font-size:.85em;color:#666}"
    "h3{font-size:1em;margin:.8em 0 .2em}"
    "mark{background:#ffe066;color:inherit;border-radius:2px}"
    ".crlf{font:.8em monospace;border:1px solid #999;border-radius:3px;padding:0 .3em;color:#555}"
    "svg text{fill:currentColor}.grid{stroke:#ddd}.axis{stroke:#888}"
    "@media (prefers-color-scheme:dark){"
    "body{color:#ddd;background:#161616}"
    "a{color:#8ab4f8}a:visited{color:#c58af9}"
    "td,th{border-color:#444}"
    ".raw{color:#ff9a9a;background:#3d1c1c}"
    ".warning{color:#e8a33d}.failure{color:#ff7b7b}.notice{color:#aaa}"
    "nav.pager b{background:#4a5a9a}"
    "ol.t li::marker,ol.at li::before,ol.at li::after{color:#999}ol.at li::before{border-color:#555}"
    "mark{background:#6b5900}"
    ".crlf{border-color:#777;color:#bbb}"
    ".grid{stroke:#383838}}";

// Returns the escaped text as a value, so that it can stand inside a longer + expression; where a
// page string is already at hand, AppendHtmlText does the same without the temporary.
std::string Html(std::string_view bytes)
{
    std::string out;
    AppendHtmlText(out, bytes);
    return out;
}

// Speeds are given in MiB (2^20 bytes) a second on every page; the run's
// own KB/clock is 1,024 bytes a millisecond.
constexpr double mibPerKbPerClock = 1024.0 * 1000 / (1 << 20);

// The run's clocks are milliseconds: a rate over fewer is off by more than 1%.
constexpr int64_t fewestClocksForARate = 100;

// The decimal is dropped from 100 up: 48.83 gives "48.8 MiB/s" and 146.48 gives "146 MiB/s".
std::string MibPerSecond(double value)
{
    char text[40];
    snprintf(text, sizeof text, value >= 100 ? "%.0f MiB/s" : "%.1f MiB/s", value);
    return text;
}

// "146.5 MiB/s (150 KB/clock)", the run's own figure beside the page's unit.
std::string RunRate(uint64_t kilobytesPerClock, const char* runUnit = "KB/clock")
{
    // The factor is 1,024,000 / 1,048,576 = 0.9765625, so 50 KB/clock becomes 48.83 and reads
    // "48.8 MiB/s (50 KB/clock)".
    return MibPerSecond(double(kilobytesPerClock) * mibPerKbPerClock) + " (" + Grouped(kilobytesPerClock) + " " +
           runUnit + ")";
}

// A rate the run printed over `clocks`, or why it is not one.
std::string RateOver(uint64_t kilobytesPerClock, int64_t clocks, const char* runUnit = "KB/clock")
{
    if (clocks >= fewestClocksForARate)
        return RunRate(kilobytesPerClock, runUnit);
    // A negative clock count is raised to 0 before the cast, which would otherwise turn it into a
    // huge unsigned number. The result holds markup, so callers must not escape it again.
    return "<span class=\"notice\">not a rate: measured over " +
           Counted(uint64_t(std::max<int64_t>(clocks, 0)), "clock", "clocks") + " (the run printed " +
           Grouped(kilobytesPerClock) + " " + runUnit + ")</span>";
}

// The result is markup: the span keeps both numbers on one line when the page wraps.
std::string Range(uint64_t from, uint64_t to)
{
    return "<span class=\"r\">" + Grouped(from) + "&ndash;" + Grouped(to) + "</span>";
}

// "hit 5" or "hits 1–21".
std::string HitsText(uint64_t from, uint64_t to)
{
    // For more than one hit the result contains the markup of Range, so it fits a heading but not
    // a page title, which PageHead escapes.
    return from == to ? "hit " + Grouped(from) : "hits " + Range(from, to);
}

// Leaves the body open, so the caller has to append the closing tags. The title is taken as raw
// text and escaped here; a caller that escaped it first would show the entities. The content
// policy admits inline styles and data: images, so a script or an outside style sheet added to a
// page would be blocked by the browser.
void PageHead(std::string& page, const std::string& title)
{
    page += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\"><meta name=\"color-scheme\" content=\"light dark\">"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
            "img-src data:\">"
            "<title>";
    page += Html(title);
    page += "</title><style>";
    page += style;
    page += "</style></head><body>\n";
}

// Returns markup ready for the page: the file name inside it is already escaped, so the caller
// appends the result as it is.
std::string OutcomeText(const RunLog& log)
{
    switch (log.outcome) {
    case RunOutcome::Success: return "Done successfully";
    case RunOutcome::DecodeErrors: return "Done, with decode errors";
    case RunOutcome::Failed: return "Stopped by an error";
    case RunOutcome::Unfinished: return "Unfinished (the log ends before the run's last line)";
    case RunOutcome::Stopped:
        // The last file in the log is where the run stopped, so its position is the number of
        // files. With no files there is no last element to name, and back() must not be called.
        return std::string("Stopped ") +
               (log.files.empty() ? "before its first file"
                                  : "after file " + Grouped(log.files.size()) + " of its list (" +
                                        Html(log.files.back().name) + ")") +
               ", by a signal as far as the files tell (Ctrl-C or kill; the log does not name it): the log ends "
               "at a whole line before the run's end, and no HitFile has its closing tags. The hits are those up "
               "to the log's last line" +
               (log.endsInsideGroup ? "; the last file's search was cut short" : "");
    }
    return "";
}

// An empty answer is shown in italics, so it looks different from a pattern whose text is the word
// "none".
std::string PatternCell(const PatternAnswer& answer)
{
    if (answer.length == 0)
        return "<td><i>none</i></td>";
    return "<td class=\"t\">" + Html(std::string_view(answer.text, answer.length)) + "</td>";
}

void PatternsSection(std::string& page, const RunReport& report)
{
    const RunLog& log = report.log;
    page += "<h2>Patterns</h2>\n";
    if (!report.hasPatterns) {
        // Without the answers, the log still tells how many groups were entered and whether a
        // master pattern was in use, so that much is shown.
        page += "<p>The log does not hold the patterns (give the answers file with --answers). "
                "Groups entered: <span id=\"groups-entered\">" +
                std::to_string(log.groupsEntered) +
                "</span>; master pattern: " + (log.masterUsed ? "given" : "none seen") + ".</p>\n";
        return;
    }
    page += "<table><tr><th>pattern</th><th>main (whole line, any case)</th>"
            "<th>nested 1</th><th>nested 2</th><th>nested 3</th></tr>\n";
    page += "<tr><td>master</td>" + PatternCell(report.patterns.masterPattern) + "<td></td><td></td><td></td></tr>\n";
    // The groups end at the first one without a main pattern. This loop goes by the answers, while
    // the tables of hits go by log.groupsEntered.
    for (int k = 0; k < patternGroupCount && report.patterns.group[k].mainPattern.length != 0; ++k) {
        const PatternGroup& group = report.patterns.group[k];
        page += "<tr><td>group " + std::to_string(k + 1) + "</td>" + PatternCell(group.mainPattern);
        // The row gets a cell for each nested slot, filled or not, so that the columns stay under
        // their headings.
        for (const PatternAnswer& nested : group.nestedPattern)
            page += PatternCell(nested);
        page += "</tr>\n";
    }
    page += "</table>\n";
}

// Where each file's hits start: in run order, and in each group's set.
struct FirstHits {
    std::vector<size_t> any;  // hit index, SIZE_MAX for none
    std::vector<std::array<size_t, patternGroupCount>> inGroup;  // position in the group's set
};

// One pass over the hits fills both tables. With hits of (file 0, group 0), (file 0, group 1) and
// (file 1, group 0), any becomes 0 and 2, and the places in group 0 become 0 and 1, since one hit
// of that group came before file 1. The hits must be taken in run order, as HitSets does, or the
// positions would point to other pages.
FirstHits FindFirstHits(const RunReport& report)
{
    const RunLog& log = report.log;
    FirstHits first;
    first.any.assign(log.files.size(), SIZE_MAX);
    std::array<size_t, patternGroupCount> none;
    none.fill(SIZE_MAX);
    first.inGroup.assign(log.files.size(), none);
    size_t position[patternGroupCount] = {};
    for (size_t i = 0; i < log.hits.size(); ++i) {
        const LoggedHit& hit = log.hits[i];
        if (first.any[hit.file] == SIZE_MAX)
            first.any[hit.file] = i;
        size_t& slot = first.inGroup[hit.file][size_t(hit.group)];
        if (slot == SIZE_MAX)
            slot = position[hit.group];
        // Advanced for each hit, not just for the first of a file, so it equals the hit's index in
        // the group's HitSet.
        ++position[hit.group];
    }
    return first;
}

// Every hit line of the file ends in CR, as Windows text does: the pages
// then say so once for the file instead of marking each line's CR.
bool HasCrLfLines(const LoggedFile& file)
{
    uint64_t hits = 0;
    for (uint64_t count : file.groupHits)
        hits += count;
    // A file without hits must not pass: 0 == 0 would otherwise put the note beside it.
    return hits != 0 && file.hitsEndingInCr == hits;
}

const char crLfNote[] = "<span class=\"crlf\" title=\"every hit line of this file ends in CR LF, as Windows text "
                        "does; the CR is not shown\">CR LF</span>";

// The single source of the file part in names: the table of files links to it and HitSets builds
// its index and page names from it. Index 0 gives "file-0001"; four digits are a minimum, so index
// 12344 gives "file-12345".
std::string FileIndexName(size_t file)
{
    char name[40];
    snprintf(name, sizeof name, "file-%04zu", file + 1);
    return name;
}

// Writes a row for each file of the log. The links rest on FindFirstHits: a file's name leads to
// the index of its own hits, a group's count to the page of that group's set where the file
// begins, and the last column to the hit itself in the set of all hits.
void FilesSection(std::string& page, const RunReport& report, const std::vector<HitSet>& sets, size_t pageSize)
{
    const RunLog& log = report.log;
    int groups = log.groupsEntered;
    page += "<h2>" + Counted(log.files.size(), "file", "files") +
            " processed</h2>\n"
            "<table id=\"files\"><tr><th>#</th><th>file</th><th>decode</th><th>searched</th>";
    for (int k = 0; k < groups; ++k)
        page += "<th>group " + std::to_string(k + 1) + "</th>";
    page += "<th>first hit</th></tr>\n";
    FirstHits first = FindFirstHits(report);
    for (size_t i = 0; i < log.files.size(); ++i) {
        const LoggedFile& file = log.files[i];
        page += "<tr><td class=\"count\">" + std::to_string(i + 1) + "</td><td class=\"t\">";
        // HitSets makes a set only for a file that has a hit, so a link for another file would
        // lead nowhere.
        if (first.any[i] != SIZE_MAX)
            page += "<a href=\"hits/" + FileIndexName(i) + ".html\">" + Html(file.name) + "</a>";
        else
            page += Html(file.name);
        page += std::string(HasCrLfLines(file) ? " " : "") + (HasCrLfLines(file) ? crLfNote : "") + "</td>";
        // The checks may be fewer than the files, and an entry may be there without its file
        // having been checked; both cases read "not checked".
        if (i < report.checks.size() && report.checks[i].checked) {
            const DecodeCheck& check = report.checks[i];
            if (!check.opened)
                page += "<td class=\"notice\">not found for the check</td>";
            else if (check.result != 0)
                page += std::string("<td class=\"failure\">") + DecodeResultText(check.result) + "</td>";
            else
                page += "<td>clean</td>";
        } else {
            page += "<td>not checked</td>";
        }
        page += std::string("<td>") + (file.searched ? "yes" : file.masterChecked ? "no master hit" : "no") + "</td>";
        for (int k = 0; k < groups; ++k) {
            page += "<td class=\"count\" data-group=\"" + std::to_string(k + 1) + "\">";
            size_t at = first.inGroup[i][size_t(k)];
            // Group k is set k + 1, because set 0 holds all hits. A position of 23 with 10 hits a
            // page gives page index 2, which HitPageName writes as 0003.
            if (at != SIZE_MAX && size_t(k + 1) < sets.size())
                page += "<a href=\"hits/" + HitPageName(sets[size_t(k + 1)], at / pageSize) + "\">" +
                        Grouped(file.groupHits[k]) + "</a>";
            else
                page += Grouped(file.groupHits[k]);
            page += "</td>";
        }
        page += "<td>";
        // The fragment matches the id HitPage gives to a section. A file's first hit always starts
        // a section there, as the file changes at that point; the link takes hit numbers to be the
        // index plus 1.
        if (first.any[i] != SIZE_MAX)
            page += "<a href=\"hits/" + HitPageName(sets[0], first.any[i] / pageSize) + "#h" +
                    std::to_string(first.any[i] + 1) + "\">hit " + Grouped(first.any[i] + 1) + "</a>";
        page += "</td></tr>\n";
    }
    page += "</table>\n";
}

// Without the check there is no count to show, so the heading says so and carries no data-count
// attribute.
void FailuresSection(std::string& page, const RunReport& report)
{
    if (!report.checked) {
        page += "<h2 id=\"decode-failures\">Decode failures: not checked</h2>\n<p>The listed files were not "
                "decoded again (--no-check), so the hits have no line numbers either.";
        if (report.log.outcome == RunOutcome::DecodeErrors)
            page += " The run reports decode errors; the log does not say which files had them.";
        page += "</p>\n";
        return;
    }
    size_t failures = DecodeFailures(report);
    page += "<h2 id=\"decode-failures\" data-count=\"" + std::to_string(failures) + "\">" +
            Counted(failures, "file", "files") + " failed to decode</h2>\n";
    if (report.log.outcome == RunOutcome::Success)
        page += "<p>The run ended &ldquo;Done successfully&rdquo;, so every listed file decoded cleanly; "
                "only the files with hits were decoded again, to find the hits' lines.</p>\n";
    if (failures == 0)
        return;
    page += "<ul>\n";
    // The index joins a check to its file in the log, so the two lists must stay in the same
    // order.
    for (size_t i = 0; i < report.checks.size(); ++i) {
        const DecodeCheck& check = report.checks[i];
        if (!check.checked || !check.opened || check.result == 0)
            continue;
        page += "<li class=\"failure\"><span class=\"t\">" + Html(report.log.files[i].name) +
                "</span>: " + DecodeResultText(check.result) + ", " + Grouped(check.decodedBytes) +
                " bytes of text searched</li>\n";
    }
    page += "</ul>\n";
}

// The run's decode speed over all its files: its last "Overall decode
// performance" figure, over the decode clocks of its statistics.
bool RunDecodeSpeed(const RunLog& log, uint64_t& kilobytesPerClock, int64_t& clocks)
{
    // The result is false, with both outputs left untouched, when there is no file, the last file
    // has no throughput figure or the statistics lack the decode time.
    const LoggedStatistic* time = FindStatistic(log, TickLineOf(&RunCountersRecord::decodeClocks));
    if (log.files.empty() || !log.files.back().hasThroughput || !time)
        return false;
    kilobytesPerClock = log.files.back().decodedKbPerClock;
    clocks = time->value;
    return true;
}

// Draws nothing when the log has no files. The labels, the speeds and the hit counts are filled in
// file order, so that the same index means the same file in both charts.
void ChartsSection(std::string& page, const RunReport& report)
{
    const RunLog& log = report.log;
    if (log.files.empty())
        return;
    StackedBars bars;
    bars.title = "Hits per file and group";
    LineSeries line;
    line.title = "Decode speed of each file";
    line.unit = "MiB/s";
    line.secondUnit = "KB/clock";
    // Turns the left scale into the right one: 1 / 0.9765625 = 1.024, so 100 MiB/s stands beside
    // 102.4 KB/clock.
    line.secondFactor = 1 / mibPerKbPerClock;
    size_t speeds = 0;
    for (size_t i = 0; i < log.files.size(); ++i) {
        bars.labels.push_back(log.files[i].name);
        line.labels.push_back(log.files[i].name);
        // A file without a speed still puts NaN in the series, which keeps values and labels the
        // same length; the counter below tells whether there is anything to draw.
        line.values.push_back(CheckedSpeed(report, i));
        speeds += std::isnan(line.values.back()) ? 0 : 1;
    }
    uint64_t runSpeed = 0;
    int64_t runClocks = 0;
    // The run's average is drawn only if it was measured over at least 100 clocks, the same limit
    // RateOver uses in the statistics table.
    if (RunDecodeSpeed(log, runSpeed, runClocks) && runClocks >= fewestClocksForARate) {
        line.hasReference = true;
        line.reference = double(runSpeed) * mibPerKbPerClock;
        line.referenceLabel = "the run's own: " + RunRate(runSpeed);
    }
    for (int k = 0; k < log.groupsEntered; ++k) {
        bars.seriesNames.push_back("group " + std::to_string(k + 1));
        // A series is one group's counts over the files, so the loops run by group first, the
        // other way round from the log.
        std::vector<uint64_t> series;
        for (const LoggedFile& file : log.files)
            series.push_back(file.groupHits[k]);
        bars.series.push_back(std::move(series));
    }
    page += "<h2>Charts</h2>\n<figure>" + DrawStackedBars(bars) +
            "<figcaption>Hits per file (numbered as in the table) and group</figcaption></figure>\n";
    // With no speed at all, a sentence takes the place of the chart. It has the same id as the
    // figure, so a link to it works either way.
    if (speeds == 0) {
        page += std::string("<p id=\"speeds\">No decode speed of each file: ") +
                (!report.checked ? "the files were not decoded again (--no-check)"
                                 : "no file was decoded again for long enough (1 ms) to give one") +
                ".</p>\n";
        return;
    }
    page += "<figure id=\"speeds\">" + DrawLine(line) +
            "<figcaption>Decode speed of each file as the report&rsquo;s decode check measured it: its text over "
            "the time from opening the file to closing it, in MiB (2<sup>20</sup> bytes) a second, and in the "
            "run&rsquo;s own KB/clock (1,024 bytes a millisecond) on the right. A file not decoded again, or in "
            "less than 1 ms, has no point. The dashed line is the run&rsquo;s own average, its last "
            "&ldquo;Overall decode performance&rdquo; figure; the run sums the clocks of decoders working side "
            "by side, so it too is the speed of one decoder.</figcaption></figure>\n";
}

// Puts the figures counted from the log first and the run's own statistics after them. Several
// rows carry an id, by which a program can find the value in the page.
void StatisticsSection(std::string& page, const RunReport& report)
{
    const RunLog& log = report.log;
    page += "<h2>Run statistics</h2>\n<table id=\"statistics\">\n";
    // The label is escaped here but the value is not, because RateOver may return markup. An empty
    // id leaves the attribute out.
    auto row = [&](const std::string& label, const std::string& id, const std::string& value) {
        page += "<tr><td>" + Html(label) + "</td><td class=\"count\"" + (id.empty() ? "" : " id=\"" + id + "\"") + ">" +
                value + "</td></tr>\n";
    };
    if (log.hasListSize)
        row("ListFile size (bytes)", "list-size", Grouped(log.listSize));
    row("Files processed", "file-count", Grouped(log.files.size()));
    row("Hits", "total-hits", Grouped(log.hits.size()));
    for (int k = 0; k < log.groupsEntered; ++k) {
        uint64_t hits = 0;
        for (const LoggedFile& file : log.files)
            hits += file.groupHits[k];
        row("Hits of group " + std::to_string(k + 1), "group-hits-" + std::to_string(k + 1), Grouped(hits));
    }
    row("Esc pressed", "", log.escPressed ? "yes" : "no");
    uint64_t runSpeed = 0;
    int64_t runClocks = 0;
    if (RunDecodeSpeed(log, runSpeed, runClocks))
        row("Decode speed (the run's last figure)", "decode-speed", RateOver(runSpeed, runClocks, "KB/clock(DE)"));
    // The run's own throughputs, each over the clocks of the line before it
    // ("... time: N clocks", then "... performance: N KB/clock").
    for (const LoggedStatistic& statistic : log.statistics) {
        // Grouped is given an unsigned number, so the sign is written apart: -1500 is passed on as
        // 1500 with "-" before it.
        std::string value =
            statistic.value < 0 ? "-" + Grouped(uint64_t(-statistic.value)) : Grouped(uint64_t(statistic.value));
        // A throughput needs the clocks it was measured over, found through its row's ticks. If
        // the log lacks that line, the figure is shown as it was printed, without a conversion.
        // Other figures just get their unit.
        if (statistic.row && statistic.row->figure == SummaryFigure::throughput && statistic.value >= 0) {
            const LoggedStatistic* time = FindStatistic(log, TickLineOf(statistic.row->ticks));
            value = time ? RateOver(uint64_t(statistic.value), time->value) : value + " KB/clock";
        } else if (!statistic.unit.empty()) {
            value += " " + statistic.unit;
        }
        row(statistic.label, "", value);
    }
    page += "</table>\n<p class=\"notice\">Speeds are in MiB (2<sup>20</sup> bytes) a second, with the run&rsquo;s "
            "own figure beside them; a clock is a millisecond, and a figure measured over fewer than " +
            std::to_string(fewestClocksForARate) + " clocks is not a rate.</p>\n";
}

// first, previous, the pages around, next, last, jumps of 10 and 100, and
// the set's index (the jump to any page). Hit pages are all in hits/.
void Pager(std::string& page, const HitSet& set, size_t current, size_t pages, const std::string& prefix)
{
    // Takes the target as a page index from 0. The text goes in as markup, since the callers pass
    // entities such as &laquo;.
    auto link = [&](size_t target, const std::string& text, const char* rel = nullptr) {
        page += "<a href=\"" + prefix + HitPageName(set, target) + "\"" +
                (rel ? std::string(" rel=\"") + rel + "\"" : "") + ">" + text + "</a> ";
    };
    page += "<nav class=\"pager\">";
    if (current > 0) {
        link(0, "&laquo;&nbsp;first");
        link(current - 1, "&lsaquo;&nbsp;previous", "prev");
    }
    // The larger jump comes first going back and last going forward, so the links read from left
    // to right in page order. A jump past either end is left out rather than cut short.
    for (size_t jump : {size_t(100), size_t(10)}) {
        if (current >= jump)
            link(current - jump, "&minus;" + std::to_string(jump));
    }
    // Shows up to two pages on either side. Index 15 of 200 gives indices 13 to 17, shown as 14 to
    // 18; index 0 gives 0 to 2. The test before the subtraction keeps the unsigned value from
    // wrapping below 0.
    size_t from = current >= 2 ? current - 2 : 0, to = std::min(pages, current + 3);
    for (size_t p = from; p < to; ++p) {
        if (p == current)
            page += "<b>" + Grouped(p + 1) + "</b> ";
        else
            link(p, Grouped(p + 1));
    }
    for (size_t jump : {size_t(10), size_t(100)}) {
        if (current + jump < pages)
            link(current + jump, "+" + std::to_string(jump));
    }
    if (current + 1 < pages) {
        link(current + 1, "next&nbsp;&rsaquo;", "next");
        link(pages - 1, "last&nbsp;&raquo;");
    }
    // The prefix is "hits/" on the report's index page and empty within hits/, so the same code
    // gives relative links that work from both places.
    page += "<a href=\"" + prefix + set.indexName + "\">" +
            (pages == 1 ? std::string("the&nbsp;page") : "all " + Grouped(pages) + "&nbsp;pages") + "</a> ";
    // Pages in hits/ lead back to the report; the report's own pager is on it.
    if (prefix.empty())
        page += "<a href=\"../index.html\">report</a>";
    page += "</nav>\n";
}

// Every page of the set by the range of hits it holds.
void PageList(std::string& page, const RunReport& report, const HitSet& set, size_t pageSize, const std::string& prefix)
{
    size_t pages = HitPageCount(set, pageSize);
    page += "<div class=\"pages\">";
    for (size_t p = 0; p < pages; ++p) {
        // The last page may be short, so its end is cut to the set's size. With 21 hits and 10 a
        // page, page index 2 begins and ends at position 20.
        size_t first = set.hits[p * pageSize], last = set.hits[std::min(set.hits.size(), (p + 1) * pageSize) - 1];
        page += "<a href=\"" + prefix + HitPageName(set, p) + "\">" +
                Range(report.log.hits[first].number, report.log.hits[last].number) + "</a>";
    }
    page += "</div>\n";
}

// Needs the sets in the order HitSets gives them: all hits first, then the groups. Without hits it
// ends after the heading, since there are no pages to link to.
void HitsSection(std::string& page, const RunReport& report, const std::vector<HitSet>& sets, size_t pageSize)
{
    const RunLog& log = report.log;
    page += "<h2>" + Counted(log.hits.size(), "hit", "hits") + "</h2>\n";
    if (log.hits.empty())
        return;
    const HitSet& all = sets[0];
    size_t pages = HitPageCount(all, pageSize);
    page += "<p>In run order, on " + Counted(pages, "page", "pages") + " of " + Grouped(pageSize) +
            " (<a href=\"hits/" + all.indexName + "\">every page</a>):</p>\n";
    Pager(page, all, 0, pages, "hits/");
    page += "<table id=\"group-pages\"><tr><th>group</th><th>hits</th><th>pages</th></tr>\n";
    // The file sets come after the groups and have a negative group number, so the loop stops at
    // the first of them.
    for (size_t s = 1; s < sets.size() && sets[s].group >= 0; ++s) {
        const HitSet& set = sets[s];
        page += "<tr><td><a href=\"hits/" + set.indexName + "\">group " + std::to_string(set.group + 1) +
                "</a></td><td class=\"count\">" + Grouped(set.hits.size()) + "</td><td class=\"count\">" +
                Grouped(HitPageCount(set, pageSize)) + "</td></tr>\n";
    }
    page += "</table>\n<p>Each file's hits have pages of their own: follow its name in the table of files.</p>\n";
}

}  // namespace

// Puts every hit into the set of all hits and into its file's set, and into its group's set if
// that group was entered. The order is fixed: all hits at 0, group k at k + 1, then the files in
// the order of their first hit. The sets hold indices into log.hits, not copies, so they are valid
// only with the report they were made from.
std::vector<HitSet> HitSets(const RunReport& report)
{
    const RunLog& log = report.log;
    std::vector<HitSet> sets(1);
    sets[0].title = "All hits";
    sets[0].indexName = "pages.html";
    sets[0].pagePrefix = "page-";
    for (int k = 0; k < log.groupsEntered; ++k) {
        HitSet set;
        set.group = k;
        set.title = "Group " + std::to_string(k + 1);
        set.indexName = "group-" + std::to_string(k + 1) + ".html";
        set.pagePrefix = "group-" + std::to_string(k + 1) + "-page-";
        sets.push_back(std::move(set));
    }
    // Marks the end of the group sets before file sets are added, so the test below can tell the
    // two apart.
    size_t firstFileSet = sets.size();
    // Maps a file to its set by index. A reference would not do, because adding a set may move the
    // vector's elements.
    std::vector<size_t> fileSet(log.files.size(), SIZE_MAX);
    sets[0].hits.reserve(log.hits.size());
    for (size_t i = 0; i < log.hits.size(); ++i) {
        const LoggedHit& hit = log.hits[i];
        sets[0].hits.push_back(i);
        if (size_t(hit.group) + 1 < firstFileSet)
            sets[size_t(hit.group) + 1].hits.push_back(i);
        // The set is made at the file's first hit, so a file without hits has none, and a group
        // without hits still has an empty one.
        if (fileSet[hit.file] == SIZE_MAX) {
            fileSet[hit.file] = sets.size();
            HitSet set;
            set.file = hit.file;
            set.title = "File " + std::to_string(hit.file + 1);
            set.indexName = FileIndexName(hit.file) + ".html";
            set.pagePrefix = FileIndexName(hit.file) + "-page-";
            sets.push_back(std::move(set));
        }
        sets[fileSet[hit.file]].hits.push_back(i);
    }
    return sets;
}

// Rounds up: 21 hits at 10 a page make (21 + 9) / 10 = 3 pages, and an empty set has 0. The page
// size must not be 0.
size_t HitPageCount(const HitSet& set, size_t pageSize)
{
    return (set.hits.size() + pageSize - 1) / pageSize;
}

// Takes the page index from 0 and names the page from 1: index 0 of group 2 is
// "group-2-page-0001.html". The padding keeps names in page order when sorted, up to 9999 pages.
std::string HitPageName(const HitSet& set, size_t page)
{
    char number[24];
    snprintf(number, sizeof number, "%04zu", page + 1);
    return set.pagePrefix + number + ".html";
}

// Joins the sections into the report's front page. It takes the sets from HitSets and the page
// size with which the hit pages are written, since its links are worked out from both.
std::string IndexPage(const RunReport& report, const std::vector<HitSet>& sets, size_t pageSize)
{
    const RunLog& log = report.log;
    std::string page;
    PageHead(page, "Brindlemox run report");
    page += "<h1>Brindlemox run report</h1>\n";
    // A report whose counts disagree says so before anything else, so that its numbers are not
    // read without the warning.
    if (!AddsUp(report)) {
        page += "<p id=\"adds-up\" data-adds-up=\"false\" class=\"failure\"><b>This report does not add up: ";
        page += Html(WhyItDoesNotAddUp(report)) + "</b>" + (report.warnings.empty() ? "" : " (see below)") + ".</p>\n";
    }
    page += "<p>Outcome: <span id=\"outcome\" data-outcome=\"";
    page += OutcomeKey(log.outcome);
    page += "\">";
    page += OutcomeText(log);
    page += "</span>";
    if (log.escPressed)
        page += ", stopped early with Esc";
    page += ".</p>\n<p id=\"source\">Read from " + Html(report.source) + ".</p>\n";
    for (const std::string& message : log.messages)
        page += "<p class=\"failure\">" + Html(message) + "</p>\n";
    for (const std::string& warning : report.warnings)
        page += "<p class=\"warning\">" + Html(warning) + "</p>\n";
    for (const std::string& notice : report.notices)
        page += "<p class=\"notice\">Warning: " + Html(notice) + "</p>\n";
    PatternsSection(page, report);
    StatisticsSection(page, report);
    FailuresSection(page, report);
    ChartsSection(page, report);
    HitsSection(page, report, sets, pageSize);
    FilesSection(page, report, sets, pageSize);
    page += "</body></html>\n";
    return page;
}

// Writes the entry page of one set: for a group, its files; for a file, its groups; for all hits,
// no table. The list of every page follows in each case. A file set is told by a file other than
// SIZE_MAX, a group set by a group of 0 or more.
std::string HitSetIndex(const RunReport& report, const HitSet& set, size_t pageSize)
{
    const RunLog& log = report.log;
    std::string page, title = set.title;
    if (set.file != SIZE_MAX)
        title += ": " + log.files[set.file].name;
    PageHead(page, "Brindlemox " + title);
    page += "<h1>" + Html(title) + "</h1>\n<p>" + Counted(set.hits.size(), "hit", "hits") + " on " +
            Counted(HitPageCount(set, pageSize), "page", "pages") + " of " + Grouped(pageSize) +
            ". <a href=\"../index.html\">The report</a>.</p>\n";
    if (set.group >= 0) {
        // The files with hits of this group, each to the page of its first.
        page += "<table><tr><th>#</th><th>file</th><th>hits</th><th>from page</th></tr>\n";
        // Counts the group's hits in the files before this one. With 100 a page, a first file of
        // 150 hits starts on page 1 and the next file with hits at position 150, on page 2. This
        // holds while the hits come in the log file by file.
        size_t position = 0;
        for (size_t i = 0; i < log.files.size(); ++i) {
            uint64_t hits = log.files[i].groupHits[set.group];
            if (hits == 0)
                continue;
            page += "<tr><td class=\"count\">" + std::to_string(i + 1) + "</td><td class=\"t\">" +
                    Html(log.files[i].name) + "</td><td class=\"count\">" + Grouped(hits) + "</td><td><a href=\"" +
                    HitPageName(set, position / pageSize) + "\">" + Grouped(position / pageSize + 1) +
                    "</a></td></tr>\n";
            position += hits;
        }
        page += "</table>\n";
    } else if (set.file != SIZE_MAX) {
        page += "<table><tr><th>group</th><th>hits</th><th>from page</th></tr>\n";
        // The same running count over groups; it holds while one file's hits stand in the log
        // group by group.
        size_t position = 0;
        for (int k = 0; k < log.groupsEntered; ++k) {
            uint64_t hits = log.files[set.file].groupHits[k];
            if (hits == 0)
                continue;
            page += "<tr><td>group " + std::to_string(k + 1) + "</td><td class=\"count\">" + Grouped(hits) +
                    "</td><td><a href=\"" + HitPageName(set, position / pageSize) + "\">" +
                    Grouped(position / pageSize + 1) + "</a></td></tr>\n";
            position += hits;
        }
        page += "</table>\n";
    }
    page += "<h2>Pages</h2>\n";
    PageList(page, report, set, pageSize, "");
    page += "</body></html>\n";
    return page;
}

// Writes one page of a set. The page index must be below HitPageCount: the first and last hit are
// read without a test, so an empty page has no valid form here.
std::string HitPage(const RunReport& report, const HitSet& set, size_t pageIndex, size_t pageSize)
{
    const RunLog& log = report.log;
    size_t pages = HitPageCount(set, pageSize);
    // These are positions in set.hits, not hit numbers; going through set.hits gives the index
    // into log.hits that PlaceOf needs.
    size_t from = pageIndex * pageSize, to = std::min(set.hits.size(), from + pageSize);
    std::string page, title = set.title;
    if (set.file != SIZE_MAX)
        title += ": " + log.files[set.file].name;
    // Sums the line lengths so that the string can reserve about what it needs at once. It is an
    // estimate: escaping and marks may make the page longer, and the string then grows.
    size_t bytes = 0;
    for (size_t i = from; i < to; ++i)
        bytes += log.hits[set.hits[i]].text.size();
    page.reserve(bytes + (to - from) * 8 + 4096);
    uint64_t firstNumber = log.hits[set.hits[from]].number, lastNumber = log.hits[set.hits[to - 1]].number;
    // The title spells out "to" because PageHead escapes it, and the markup from HitsText would
    // show as text.
    PageHead(page, "Brindlemox " + title + ", hits " + Grouped(firstNumber) + " to " + Grouped(lastNumber));
    page += "<h1>" + Html(title) + ", page " + Grouped(pageIndex + 1) + " of " + Grouped(pages) + ": " +
            HitsText(firstNumber, lastNumber) + "</h1>\n";
    Pager(page, set, pageIndex, pages, "");
    if (!report.places.empty())
        page += "<p class=\"notice\">Each hit line shows its line number in its file at the left and the byte "
                "offset of its start after it.</p>\n";
    // One section for each run of hits of one file and group: their numbers
    // follow each other, so the list numbers them.
    for (size_t i = from; i < to;) {
        const LoggedHit& first = log.hits[set.hits[i]];
        // Extends the section while file and group stay the same and numbers rise by 1. Hits 1 to
        // 6 of group 1 and 7 to 10 of group 2 make two sections, starting at 1 and 7. Without the
        // number test, a gap would make the list show wrong numbers, as it counts on from its
        // start.
        size_t end = i + 1;
        while (end < to && log.hits[set.hits[end]].file == first.file && log.hits[set.hits[end]].group == first.group &&
               log.hits[set.hits[end]].number == log.hits[set.hits[end - 1]].number + 1)
            ++end;
        const bool crLf = HasCrLfLines(log.files[first.file]);
        // This id is the target of the "first hit" links in the table of files.
        page += "<h3 id=\"h" + std::to_string(first.number) + "\"><span class=\"t\">";
        AppendHtmlText(page, log.files[first.file].name);
        page += "</span>, group " + std::to_string(first.group + 1) + ", " +
                HitsText(first.number, log.hits[set.hits[end - 1]].number) + (crLf ? ", " : "") +
                (crLf ? crLfNote : "") + "</h3>\n";
        const PatternGroup* group = report.hasPatterns ? &report.patterns.group[first.group] : nullptr;
        // With their places found, each item carries its line number, shown
        // at its left, and its byte offset, shown after it (attributes, so
        // the text itself stays the line's bytes).
        uint64_t lastLine = 0;
        // Finds the highest line number in the section, which sets the width of the number column.
        // Lines count from 1, so 0 afterwards means that no hit here has a place and the plain
        // list is used.
        for (size_t h = i; h < end; ++h) {
            if (const HitPlace* place = PlaceOf(report, set.hits[h]))
                lastLine = std::max(lastLine, place->lineNumber);
        }
        // The left padding is the number of digits in the section's last hit number plus 2: 120
        // gives 5ch. The line column is as wide as its longest number, so a highest line of 4812
        // gives 4ch.
        page +=
            std::string("<ol class=\"t") + (lastLine ? " at" : "") + "\" start=\"" + std::to_string(first.number) +
            "\" style=\"padding-left:" + std::to_string(std::to_string(log.hits[set.hits[end - 1]].number).size() + 2) +
            "ch" + (lastLine ? ";--w:" + std::to_string(std::to_string(lastLine).size()) + "ch" : std::string()) +
            "\">\n";
        for (; i < end; ++i) {
            if (const HitPlace* place = PlaceOf(report, set.hits[i])) {
                // The attribute values may stand without quotes because they consist of digits.
                page += "<li data-l=";
                page += std::to_string(place->lineNumber);
                page += " data-o=";
                page += std::to_string(place->offset);
                page += '>';
            } else {
                page += "<li>";
            }
            std::string_view text = log.hits[set.hits[i]].text;
            // Only done when all hit lines of the file end in CR, so there is a byte to remove and
            // the heading already tells of it. In a file with mixed endings, the CR stays in the
            // text.
            if (crLf)
                text.remove_suffix(1);
            // The marks are looked for in the shortened text, so that their offsets fit the view
            // being written. Without the patterns, the line is written with no marks.
            AppendMarkedHtmlText(page, text, group ? NestedPatternMarks(text, *group) : std::vector<TextRange>());
            page += "</li>\n";
        }
        page += "</ol>\n";
    }
    Pager(page, set, pageIndex, pages, "");
    page += "</body></html>\n";
    return page;
}
