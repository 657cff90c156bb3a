#include "report/ReportPages.h"

#include <cstdio>

#include "report/SvgChart.h"
#include "report/TextEscape.h"
#include "run/NumberFormat.h"

namespace {

const char style[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "td,th{border:1px solid #ccc;padding:2px 8px;text-align:left;vertical-align:top}"
    "td.count{text-align:right;font-variant-numeric:tabular-nums}"
    ".t{font-family:monospace;white-space:pre;tab-size:8}"
    ".raw{color:#b00;background:#fee;border-radius:2px}"
    ".warning{color:#940}.failure{color:#b00}"
    "nav a{margin-right:1em}";

std::string Grouped(uint64_t value)
{
    char buffer[27];
    return FormatGrouped(value, buffer, 10);
}

std::string Html(std::string_view bytes)
{
    std::string out;
    AppendHtmlText(out, bytes);
    return out;
}

void PageHead(std::string& page, const std::string& title)
{
    page += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\">"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">"
            "<title>";
    page += Html(title);
    page += "</title><style>";
    page += style;
    page += "</style></head><body>\n";
}

const char* OutcomeText(const RunLog& log)
{
    switch (log.outcome) {
    case RunOutcome::Success: return "Done successfully";
    case RunOutcome::DecodeErrors: return "Done, with decode errors";
    case RunOutcome::Failed: return "Stopped by an error";
    case RunOutcome::Unfinished: return "Unfinished (the log ends before the run's last line)";
    }
    return "";
}

const char* OutcomeKey(const RunLog& log)
{
    switch (log.outcome) {
    case RunOutcome::Success: return "success";
    case RunOutcome::DecodeErrors: return "decode-errors";
    case RunOutcome::Failed: return "failed";
    case RunOutcome::Unfinished: return "unfinished";
    }
    return "";
}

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
        page += "<p>The log does not hold the patterns (give the answers file with --answers). "
                "Groups entered: <span id=\"groups-entered\">" +
                std::to_string(log.groupsEntered) + "</span>; master pattern: " +
                (log.masterUsed ? "given" : "none seen") + ".</p>\n";
        return;
    }
    page += "<table><tr><th>pattern</th><th>main (whole line, any case)</th>"
            "<th>nested 1</th><th>nested 2</th><th>nested 3</th></tr>\n";
    page += "<tr><td>master</td>" + PatternCell(report.patterns.masterPattern) + "<td></td><td></td><td></td></tr>\n";
    for (int k = 0; k < 4 && report.patterns.group[k].mainPattern.length != 0; ++k) {
        const PatternGroup& group = report.patterns.group[k];
        page += "<tr><td>group " + std::to_string(k + 1) + "</td>" + PatternCell(group.mainPattern);
        for (const PatternAnswer& nested : group.nestedPattern)
            page += PatternCell(nested);
        page += "</tr>\n";
    }
    page += "</table>\n";
}

// The page and the anchor of each file's first hit.
std::vector<size_t> FirstHits(const RunReport& report)
{
    std::vector<size_t> first(report.log.files.size(), SIZE_MAX);
    for (size_t i = 0; i < report.log.hits.size(); ++i) {
        size_t& slot = first[report.log.hits[i].file];
        if (slot == SIZE_MAX)
            slot = i;
    }
    return first;
}

std::string HitLink(size_t hitIndex, size_t pageSize, const std::string& text)
{
    return "<a href=\"" + HitPageName(hitIndex / pageSize) + "#h" + std::to_string(hitIndex + 1) + "\">" +
           text + "</a>";
}

void FilesSection(std::string& page, const RunReport& report, size_t pageSize)
{
    const RunLog& log = report.log;
    int groups = log.groupsEntered;
    page += "<h2>Files</h2>\n<table id=\"files\"><tr><th>#</th><th>file</th><th>decode</th><th>searched</th>";
    for (int k = 0; k < groups; ++k)
        page += "<th>group " + std::to_string(k + 1) + "</th>";
    page += "<th>first hit</th></tr>\n";
    std::vector<size_t> first = FirstHits(report);
    for (size_t i = 0; i < log.files.size(); ++i) {
        const LoggedFile& file = log.files[i];
        page += "<tr><td class=\"count\">" + std::to_string(i + 1) + "</td><td class=\"t\">" + Html(file.name) +
                "</td>";
        if (i < report.checks.size() && report.checks[i].checked) {
            const DecodeCheck& check = report.checks[i];
            if (!check.opened)
                page += "<td class=\"failure\">cannot be opened</td>";
            else if (check.result != 0)
                page += std::string("<td class=\"failure\">") + DecodeResultText(check.result) + "</td>";
            else
                page += "<td>clean</td>";
        } else {
            page += "<td>not checked</td>";
        }
        page += std::string("<td>") + (file.searched ? "yes" : file.masterChecked ? "no master hit" : "no") +
                "</td>";
        for (int k = 0; k < groups; ++k) {
            page += "<td class=\"count\" data-group=\"" + std::to_string(k + 1) + "\">" +
                    Grouped(file.groupHits[k]) + "</td>";
        }
        page += "<td>" + (first[i] == SIZE_MAX ? std::string() : HitLink(first[i], pageSize, "hit " + Grouped(first[i] + 1))) +
                "</td></tr>\n";
    }
    page += "</table>\n";
}

void FailuresSection(std::string& page, const RunReport& report)
{
    page += "<h2>Decode failures</h2>\n";
    if (report.checks.empty()) {
        page += "<p>The listed files were not checked.";
        if (report.log.outcome == RunOutcome::DecodeErrors)
            page += " The run reports decode errors; run the report beside the listed files to name them.";
        page += "</p>\n";
        return;
    }
    size_t failures = DecodeFailures(report);
    page += "<p id=\"decode-failures\">" + std::to_string(failures) + "</p>\n";
    if (failures == 0)
        return;
    page += "<ul>\n";
    for (size_t i = 0; i < report.checks.size(); ++i) {
        const DecodeCheck& check = report.checks[i];
        if (!check.checked || (check.opened && check.result == 0))
            continue;
        page += "<li class=\"failure\"><span class=\"t\">" + Html(report.log.files[i].name) + "</span>: " +
                (check.opened ? DecodeResultText(check.result) : "cannot be opened") + ", " +
                Grouped(check.decodedBytes) + " bytes of text searched</li>\n";
    }
    page += "</ul>\n";
}

void ChartsSection(std::string& page, const RunReport& report)
{
    const RunLog& log = report.log;
    if (log.files.empty())
        return;
    StackedBars bars;
    bars.title = "Hits per file and group";
    LineSeries line;
    line.title = "Decode throughput of the run so far, after each file";
    line.unit = "KB/clock (DE)";
    for (const LoggedFile& file : log.files) {
        bars.labels.push_back(file.name);
        line.labels.push_back(file.name);
        line.values.push_back(file.decodedKbPerClock);
    }
    for (int k = 0; k < log.groupsEntered; ++k) {
        bars.seriesNames.push_back("group " + std::to_string(k + 1));
        std::vector<uint64_t> series;
        for (const LoggedFile& file : log.files)
            series.push_back(file.groupHits[k]);
        bars.series.push_back(std::move(series));
    }
    page += "<h2>Charts</h2>\n<figure>" + DrawStackedBars(bars) +
            "<figcaption>Hits per file (numbered as in the table) and group</figcaption></figure>\n";
    page += "<figure>" + DrawLine(line) +
            "<figcaption>Decoded kilobytes per clock (a millisecond), over the run so far, after each file; "
            "the clocks of decoders working side by side are summed</figcaption></figure>\n";
}

void StatisticsSection(std::string& page, const RunReport& report)
{
    const RunLog& log = report.log;
    page += "<h2>Run statistics</h2>\n<table id=\"statistics\">\n";
    auto row = [&](const std::string& label, const std::string& id, const std::string& value) {
        page += "<tr><td>" + Html(label) + "</td><td class=\"count\"" + (id.empty() ? "" : " id=\"" + id + "\"") +
                ">" + value + "</td></tr>\n";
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
    for (const LoggedStatistic& statistic : log.statistics) {
        std::string value = statistic.value < 0 ? "-" + Grouped(uint64_t(-statistic.value)) : Grouped(uint64_t(statistic.value));
        row(statistic.label, "", value + (statistic.unit.empty() ? "" : " " + statistic.unit));
    }
    page += "</table>\n";
}

void PagesSection(std::string& page, const RunReport& report, size_t pageSize)
{
    size_t pages = HitPageCount(report, pageSize);
    page += "<h2>Hits</h2>\n";
    if (pages == 0) {
        page += "<p>The run had no hits.</p>\n";
        return;
    }
    page += "<p>";
    size_t hits = report.log.hits.size();
    for (size_t p = 0; p < pages; ++p) {
        size_t from = p * pageSize + 1, to = std::min(hits, (p + 1) * pageSize);
        page += "<a href=\"" + HitPageName(p) + "\">" + Grouped(from) + "&ndash;" + Grouped(to) + "</a> ";
    }
    page += "</p>\n";
}

void Navigation(std::string& page, size_t current, size_t pages)
{
    page += "<nav><a href=\"../index.html\">index</a>";
    if (current > 0)
        page += "<a href=\"" + HitPageName(current - 1).substr(5) + "\">previous</a>";
    if (current + 1 < pages)
        page += "<a href=\"" + HitPageName(current + 1).substr(5) + "\">next</a>";
    page += "page " + std::to_string(current + 1) + " of " + std::to_string(pages) + "</nav>\n";
}

}  // namespace

std::string HitPageName(size_t page)
{
    char name[40];
    snprintf(name, sizeof name, "hits/page-%04zu.html", page + 1);
    return name;
}

size_t HitPageCount(const RunReport& report, size_t pageSize)
{
    return (report.log.hits.size() + pageSize - 1) / pageSize;
}

std::string IndexPage(const RunReport& report, size_t pageSize)
{
    const RunLog& log = report.log;
    std::string page;
    PageHead(page, "Brindlemox run report");
    page += "<h1>Brindlemox run report</h1>\n<p>Outcome: <span id=\"outcome\" data-outcome=\"";
    page += OutcomeKey(log);
    page += "\">";
    page += OutcomeText(log);
    page += "</span>";
    if (log.escPressed)
        page += ", stopped early with Esc";
    page += ".</p>\n";
    for (const std::string& message : log.messages)
        page += "<p class=\"failure\">" + Html(message) + "</p>\n";
    for (const std::string& warning : report.warnings)
        page += "<p class=\"warning\">" + Html(warning) + "</p>\n";
    PatternsSection(page, report);
    StatisticsSection(page, report);
    FailuresSection(page, report);
    ChartsSection(page, report);
    FilesSection(page, report, pageSize);
    PagesSection(page, report, pageSize);
    page += "</body></html>\n";
    return page;
}

std::string HitPage(const RunReport& report, size_t pageIndex, size_t pageSize)
{
    const RunLog& log = report.log;
    size_t pages = HitPageCount(report, pageSize);
    size_t from = pageIndex * pageSize, to = std::min(log.hits.size(), from + pageSize);
    std::string page;
    page.reserve((to - from) * 160 + 2048);
    PageHead(page, "Brindlemox hits " + Grouped(from + 1) + " to " + Grouped(to));
    Navigation(page, pageIndex, pages);
    page += "<table id=\"hits\"><tr><th>hit</th><th>group</th><th>file</th><th>line</th></tr>\n";
    for (size_t i = from; i < to; ++i) {
        const LoggedHit& hit = log.hits[i];
        page += "<tr id=\"h" + std::to_string(hit.number) + "\"><td class=\"count\">" + Grouped(hit.number) +
                "</td><td class=\"count\">" + std::to_string(hit.group + 1) + "</td><td class=\"t\">";
        AppendHtmlText(page, log.files[hit.file].name);
        page += "</td><td class=\"t line\">";
        AppendHtmlText(page, hit.text);
        page += "</td></tr>\n";
    }
    page += "</table>\n";
    Navigation(page, pageIndex, pages);
    page += "</body></html>\n";
    return page;
}
