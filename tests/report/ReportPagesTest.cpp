#include "report/ReportPages.h"

#include "counters/NumberFormat.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// A run's log with `hits[f][k]` hits of group k in file f, numbered on
// through the run as the program numbers them.
RunLog LogWith(const std::vector<std::vector<int>>& hits)
{
    std::string log = "Size of input file with files for Brindlemoxing: 10\n";
    int number = 0;
    // Sums over the files so far, because the log's Found line is cumulative. With four entries, a
    // row of hits may name at most four groups.
    std::vector<int> totals(4, 0);
    for (size_t f = 0; f < hits.size(); ++f) {
        log += "Processing f" + std::to_string(f + 1) + ".lzma ...\n";
        for (size_t k = 0; k < hits[f].size(); ++k) {
            log += "Doing SEARCH for Pattern" + std::to_string(k + 1) + " at once and flushing hit-sentences ...\n";
            for (int h = 0; h < hits[f][k]; ++h) {
                char echo[27];
                ++number;
                // The buffer has room for 26 characters and the terminator. Skipping 15 of them
                // leaves the last eleven, as in 000,000,001.
                log += std::string(FormatGroupedPadded(uint64_t(number), echo, 10) + 15) + " line " +
                       std::to_string(number) + "\n";
            }
            totals[k] += hits[f][k];
            log += "Found " + std::to_string(totals[k]) + " case-insensitive and unexact matches(hits), so far.\n";
        }
    }
    return ParseRunLog(log + "Brindlemox: Done successfully.\n");
}

// The few entities the pager uses, as the browser shows them.
std::string Shown(std::string text)
{
    static const std::pair<std::string, std::string> entities[] = {
        {"&nbsp;", " "}, {"&laquo;", "«"}, {"&lsaquo;", "‹"}, {"&rsaquo;", "›"}, {"&raquo;", "»"}, {"&minus;", "−"}};
    // None of the replacement texts holds an entity, so searching again from the start comes to an
    // end.
    for (const auto& [entity, shown] : entities) {
        for (size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, entity.size(), shown);
    }
    return text;
}

// The pager's entries as shown: link texts, and the current page in brackets.
std::vector<std::string> PagerOf(const std::string& page)
{
    // A page without a pager makes substr throw, as npos lies past the end.
    std::string nav = page.substr(page.find("<nav class=\"pager\">"));
    nav = nav.substr(0, nav.find("</nav>"));
    std::vector<std::string> shown;
    std::regex entry("<a [^>]*>([^<]*)</a>|<b>([^<]*)</b>");
    for (auto it = std::sregex_iterator(nav.begin(), nav.end(), entry); it != std::sregex_iterator(); ++it) {
        // Group 1 is matched for a link, even one with empty text; otherwise the entry is the bold
        // current page.
        std::string text = (*it)[1].matched ? (*it)[1].str() : std::string("[").append((*it)[2].str()).append("]");
        shown.push_back(Shown(text));
    }
    return shown;
}

TEST(HitSets, EveryHitInRunOrderThenEachGroupThenEachFileWithHits)
{
    RunReport report;
    report.log = LogWith({{3, 2}, {0, 0}, {4, 1}});
    std::vector<HitSet> sets = HitSets(report);
    ASSERT_EQ(sets.size(), 5u);  // all, two groups, the two files with hits
    EXPECT_EQ(sets[0].hits.size(), 10u);
    // Hits are indexes from 0 into the run. File 1 gives 0 to 2 to group 1 and 3 to 4 to group 2;
    // file 3 gives 5 to 8 and then 9.
    EXPECT_EQ(sets[1].hits, (std::vector<size_t>{0, 1, 2, 5, 6, 7, 8}));
    EXPECT_EQ(sets[2].hits, (std::vector<size_t>{3, 4, 9}));
    EXPECT_EQ(sets[3].indexName, "file-0001.html");
    // The second file has no hits and so no set, yet the third keeps its own number in the name.
    EXPECT_EQ(sets[4].indexName, "file-0003.html");
    EXPECT_EQ(sets[4].hits, (std::vector<size_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(HitPageName(sets[2], 0), "group-2-page-0001.html");
    // Seven hits at three a page fill two pages and leave one hit for a third.
    EXPECT_EQ(HitPageCount(sets[1], 3), 3u);
}

struct PagerCase {
    // The current page counts from 0, the texts shown from 1.
    size_t pages, current;
    std::vector<std::string> shown;
};

const PagerCase pagerCases[] = {
    {1, 0, {"[1]", "the page", "report"}},
    {3, 1, {"« first", "‹ previous", "1", "[2]", "3", "next ›", "last »", "all 3 pages", "report"}},
    {30, 0, {"[1]", "2", "3", "+10", "next ›", "last »", "all 30 pages", "report"}},
    {250,
     120,
     {"« first", "‹ previous", "−100", "−10", "119", "120", "[121]", "122", "123", "+10", "+100", "next ›", "last »",
      "all 250 pages", "report"}},
    {250, 249, {"« first", "‹ previous", "−100", "−10", "248", "249", "[250]", "all 250 pages", "report"}},
};

TEST(HitPage, PagerOffersEndsNeighboursAndJumps)
{
    for (const PagerCase& c : pagerCases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, page " + std::to_string(c.current + 1));
        RunReport report;
        report.log = LogWith({{int(c.pages)}});
        std::vector<HitSet> sets = HitSets(report);
        // One hit a page makes the number of pages equal the number of hits in the log.
        std::string page = HitPage(report, sets[0], c.current, 1);
        std::vector<std::string> shown = PagerOf(page);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(HitPage, SectionsOfOneFileAndGroupNumberedAsTheRunNumberedThem)
{
    RunReport report;
    report.log = LogWith({{3, 2}, {4, 1}});
    std::vector<HitSet> sets = HitSets(report);
    // Page 2 of 4 hits a page: hits 5 to 8, that is f1's group 2 (5) and f2's group 1 (6 to 8).
    std::string page = HitPage(report, sets[0], 1, 4);
    std::regex section(
        "<h3 id=\"h(\\d+)\"><span class=\"t\">([^<]*)</span>, group (\\d)[^\n]*\n<ol class=\"t\" start=\"(\\d+)\"");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), section); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str());
    EXPECT_EQ(found, (std::vector<std::string>{"5 f1.lzma 2 5", "6 f2.lzma 1 6"}));
    EXPECT_NE(page.find("<li>line 8</li>"), std::string::npos);
    EXPECT_EQ(page.find("<li>line 9</li>"), std::string::npos);
    // Group 2 holds hits 4, 5 and 10: 10 follows 5 in the set but not in the run.
    std::string group = HitPage(report, sets[2], 0, 10);
    EXPECT_NE(group.find("start=\"4\""), std::string::npos);
    EXPECT_NE(group.find("start=\"10\""), std::string::npos);
}

}  // namespace

namespace {

// A file whose every hit line ends in CR is said to have CR LF lines once,
// in its heading, and its lines are shown without the CR; a file with some
// such lines keeps the mark on each. The group's nested pattern is marked.
TEST(HitPage, CrLfOncePerFileAndTheNestedPatternsMarked)
{
    RunReport report;
    report.log = ParseRunLog("Processing windows.lzma ...\n"
                             "Doing SEARCH for Pattern1 at once and flushing hit-sentences ...\n"
                             "000,000,001 a take\r\n000,000,002 take two\r\n"
                             "Found 2 case-sensitive and unexact matches(hits), so far.\n"
                             "Processing mixed.lzma ...\n"
                             "Doing SEARCH for Pattern1 at once and flushing hit-sentences ...\n"
                             "000,000,003 take\r\n000,000,004 no CR take\n"
                             "Found 4 case-sensitive and unexact matches(hits), so far.\n"
                             "Brindlemox: Done successfully.\n");
    report.hasPatterns = true;
    std::string nested = "take";
    nested.copy(report.patterns.group[0].nestedPattern[0].text, nested.size());
    report.patterns.group[0].nestedPattern[0].length = uint32_t(nested.size());
    std::vector<HitSet> sets = HitSets(report);
    std::string page = HitPage(report, sets[0], 0, 10);
    std::string windows = page.substr(page.find("windows.lzma"), page.find("mixed.lzma") - page.find("windows.lzma"));
    std::string mixed = page.substr(page.find("mixed.lzma"));
    EXPECT_NE(windows.substr(0, windows.find('\n')).find("CR LF</span>"), std::string::npos) << windows;
    EXPECT_NE(windows.find("<li>a <mark>take</mark></li>"), std::string::npos) << windows;
    EXPECT_EQ(windows.find("\\r"), std::string::npos) << windows;
    EXPECT_EQ(mixed.substr(0, mixed.find('\n')).find("CR LF"), std::string::npos) << mixed;
    EXPECT_NE(mixed.find("<li><mark>take</mark><span class=\"raw\">\\r</span></li>"), std::string::npos) << mixed;
    EXPECT_NE(mixed.find("<li>no CR <mark>take</mark></li>"), std::string::npos) << mixed;
    // The table of files says it as well.
    EXPECT_NE(IndexPage(report, sets, 10).find("windows.lzma</a> <span class=\"crlf\""), std::string::npos);
}

}  // namespace

namespace {

// A rate is shown in MiB/s with the run's own KB/clock beside it, and only
// where the clocks it was measured over are enough for one.
TEST(IndexPage, RatesOnlyOverEnoughClocks)
{
    struct Case {
        int clocks;
        const char* wildcard;  // the row of the wildcard performance
        const char* decode;  // the row of the decode speed
    } cases[] = {
        {1, "not a rate: measured over 1 clock (the run printed 252,192 KB/clock)",
         "not a rate: measured over 1 clock (the run printed 150 KB/clock(DE))"},
        {99, "not a rate: measured over 99 clocks", "not a rate: measured over 99 clocks"},
        {100, "246281 MiB/s (252,192 KB/clock)", "146 MiB/s (150 KB/clock(DE))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clocks);
        std::string clocks = std::to_string(c.clocks);
        RunReport report;
        report.log = ParseRunLog("Processing a.lzma ...\n"
                                 "Overall decode performance so far: 000,039KB/clock(EN) or 000,150KB/clock(DE)\n\n"
                                 "Total Rough Upload and Decode time: " +
                                 clocks +
                                 " clocks\n"
                                 "Total MASK i.e. wildcard time: " +
                                 clocks +
                                 " clocks\n"
                                 "Total MASK i.e. wildcard performance: 252,192KB/clock\n"
                                 "Brindlemox: Done successfully.\n");
        std::string page = IndexPage(report, HitSets(report), 10);
        std::string wildcard = page.substr(page.find("<td>Total MASK i.e. wildcard performance</td>"));
        EXPECT_NE(wildcard.substr(0, wildcard.find("</tr>")).find(c.wildcard), std::string::npos) << wildcard;
        std::string decode = page.substr(page.find("id=\"decode-speed\""));
        EXPECT_NE(decode.substr(0, decode.find("</tr>")).find(c.decode), std::string::npos) << decode;
    }
}

}  // namespace
