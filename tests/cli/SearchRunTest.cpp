// Hits of whole search runs: the HitFiles byte for byte and the console lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "tests/cli/SearchRunSupport.h"

namespace {

using Lines = std::vector<std::string>;

// One row of the table below: the texts to search, the answers to type and what each HitFile must
// then hold after its head.
struct HitCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters
    // and digits.
    const char* name;
    std::vector<std::string> texts;  // one .lzma file each, listed in order
    std::string answers;  // the prompt answers, one per line
    std::array<std::string, 4> hits;  // records expected in HitFile 1..4 (no footer when empty)
};

// GoogleTest finds this overload by argument type and prints the short name instead of the case's
// members.
void PrintTo(const HitCase& c, std::ostream* out)
{
    *out << c.name;
}

// A hit is written as the line plus LF; a CR that belongs to the line stays before it.
std::string Record(const std::string& line)
{
    return line + "\n";
}

std::string Repeat(char c, size_t count)
{
    return std::string(count, c);
}

class SearchHits : public ::testing::TestWithParam<HitCase> {};

// Builds the folder from the case, runs the search once and compares the four HitFiles in full, so
// an extra, missing or reordered hit fails as surely as a wrong byte.
TEST_P(SearchHits, HitFilesHoldExactlyTheHitLines)
{
    const HitCase& c = GetParam();
    SearchRunFolder folder;
    std::string list;
    for (size_t i = 0; i < c.texts.size(); ++i) {
        // The files are named t0.lzma, t1.lzma and so on, and enter the list in that order, which
        // is also the order of their hits.
        std::string name = std::to_string(i) + ".lzma";
        name.insert(name.begin(), 't');
        folder.AddLzma(name, c.texts[i]);
        list += name + "\n";
    }
    folder.WriteList(list);
    ProcessResult run = folder.Run(c.answers);
    // Stops here on a failed run, whose HitFiles would only add misleading differences.
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    std::string echoed;
    for (int k = 1; k <= 4; ++k) {
        std::string expected = HitFileHead() + c.hits[k - 1];
        // A HitFile without hits ends after the head, so the footer is expected only behind at
        // least one record.
        if (!c.hits[k - 1].empty())
            expected += hitFileFooter;
        EXPECT_EQ(folder.HitFile(k), expected) << "HitFile " << k;
    }
}

// The mixed case separates the two kinds of pattern: *.pdf@ also takes notes.PDF, while the nested
// pattern pdf does not. The last line ends in pdfx, which *.pdf@ must refuse.
const std::string crlfText = "report.pdf\r\nnotes.PDF\r\nreport.pdfx\r\n";
// 959 letters and a CR make exactly 960 bytes, so the CR counts towards the limit and the line is
// still a hit. The next constant is one byte over.
const std::string line960 = Repeat('x', 959) + "\r";
const std::string line961 = Repeat('y', 961);

// The answers start with the Master-pattern, empty for none. Each group then gives its main
// pattern and up to three nested ones; an empty answer ends the nested ones early, and after a
// third the next group follows at once. In "\n*.pdf@\n\n*.pdf\n\n" there is no Master-pattern,
// group 1 is *.pdf@ and group 2 is *.pdf, both without nested patterns. A line must satisfy the
// main pattern and all nested ones of its group, in whatever order they occur in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchHits,
    ::testing::Values(
        // CR belongs to the line: only a pattern that takes it matches.
        HitCase{"CrLfNeedsAtSign", {crlfText}, "\n*.pdf@\n\n*.pdf\n\n", {"report.pdf\r\nnotes.PDF\r\n", "", "", ""}},
        HitCase{"LfTextMatchesBoth",
                {"report.pdf\nnotes.PDF\n"},
                "\n*.pdf@\n\n*.pdf\n\n",
                {"report.pdf\nnotes.PDF\n", "report.pdf\nnotes.PDF\n", "", ""}},
        HitCase{
            "NestedPatternIsCaseSensitive", {crlfText}, "\n*\npdf\n\n", {"report.pdf\r\nreport.pdfx\r\n", "", "", ""}},
        HitCase{"LineLengthLimitIs960",
                {line960 + "\n" + line961 + "\nend\n"},
                "\n*\n\n",
                {Record(line960) + "end\n", "", "", ""}},
        HitCase{"AngleBracketsAreNeverHits", {"a<b\nplain\nc>d\n<>\n"}, "\n*\n\n", {"plain\n", "", "", ""}},
        // A final empty line and a single byte after the last LF are not visited.
        HitCase{"FinalEmptyLineSkipped", {"abc\nabc\n\n"}, "\n*\n\n", {"abc\nabc\n", "", "", ""}},
        HitCase{"SingleByteAfterLastLfSkipped", {"abc\nx"}, "\n*\n\n", {"abc\n", "", "", ""}},
        HitCase{"StretchWithoutLfIsALine", {"abc\nxyz"}, "\n*\n\n", {"abc\nxyz\n", "", "", ""}},
        HitCase{"EmptyLinesAreHitsOfStar", {"\n\na\n\nb\n"}, "\n*\n\n", {"\n\na\n\nb\n", "", "", ""}},
        HitCase{"MasterGateSkipsFilesWithoutMasterHit",
                {"apple pie\nplum\n", "pear tart\napple\n"},
                "*pear*\n*\n\n",
                {"pear tart\napple\n", "", "", ""}},
        HitCase{"MasterHitWithBracketDoesNotOpenTheGate", {"<pear>\nplum\n"}, "*pear*\n*\n\n", {"", "", "", ""}},
        HitCase{
            "AllFourGroupsWithThreeNestedPatterns",
            {"the red fox\nthe red dog\nthe blue fox\nred fox the end\n"},
            "\n*\nthe\nred\nfox\n*fox\nthe\n\n*dog\nred\nthe\ndog\n*END\nred\nfox\nthe\n",
            {"the red fox\nred fox the end\n", "the red fox\nthe blue fox\n", "the red dog\n", "red fox the end\n"}},
        HitCase{"WildcardsOfTheHelpScreen",
                {"NEW YORK\r\nPrinting\r\nit is taken by\r\nhe would take it\r\nmistake it\r\n"},
                "\n########%\n\n$$$$$$$$@\n\n*%take@%$$@\n\n",
                {"NEW YORK\r\nPrinting\r\n", "Printing\r\n", "it is taken by\r\nhe would take it\r\n", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the whole untimed console output. The hit number is shared by all groups and files, while
// each "Found" count belongs to one group and carries over from file to file: group 1 still
// reports 2 after b.lzma, where it finds nothing.
TEST(SearchRun, HitNumbersRunOnAcrossGroupsAndFilesAndAreEchoed)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "one\ntwo\n");
    folder.AddLzma("b.lzma", "three\n");
    folder.WriteList("a.lzma\nb.lzma\n");
    // Group 1 takes "one" and "two"; group 2 takes "one" and "three". Each of the 3 lines is
    // visited once per group, which gives the 6 lines and 6 wildcard calls expected below, with 4
    // hits.
    ProcessResult run = folder.Run("\n*o*\n\n*e*\n\n");
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    // The prompts share one line with the first "Processing" because answers from standard input
    // are not echoed.
    Lines lines = UntimedRunLines(run.out);
    Lines expected = {
        "Allocated memory for DEcoded file in MB: 256",
        "Size of input file with files for Brindlemoxing: 14",
        "",
        "Input Master-pattern(hit only 'Enter' to skip): Input Pattern1(hit only 'Enter' to skip): "
        "- Input Pattern1_NestedPattern1(hit only 'Enter' to skip): Input Pattern2(hit only 'Enter' "
        "to skip): - Input Pattern2_NestedPattern1(hit only 'Enter' to skip): Input Pattern3(hit "
        "only 'Enter' to skip): Processing a.lzma ...",
        "Doing DECODE from HDD to RAM ...",
        "Doing SEARCH for Pattern1 at once and flushing hit-sentences ...",
        "000,000,001 one",
        "000,000,002 two",
        "Found 2 case-insensitive and unexact matches(hits), so far.",
        "Doing SEARCH for Pattern2 at once and flushing hit-sentences ...",
        "000,000,003 one",
        "Found 1 case-insensitive and unexact matches(hits), so far.",
        "Processing b.lzma ...",
        "Doing DECODE from HDD to RAM ...",
        "Doing SEARCH for Pattern1 at once and flushing hit-sentences ...",
        "Found 2 case-insensitive and unexact matches(hits), so far.",
        "Doing SEARCH for Pattern2 at once and flushing hit-sentences ...",
        "000,000,004 three",
        "Found 2 case-insensitive and unexact matches(hits), so far.",
        "",
        "Total Lines encountered: 6 ",
        "Total Search(non-mask) function invocations: 0 ",
        "Total Search(MASK i.e. wildcard) function invocations: 6 ",
        "Total MASK i.e. wildcard invocations: 6 ",
        "Total MASK i.e. wildcard hits: 4 ",
        "Total BoyerMooreHorspool invocations: 0 ",
        "Total BoyerMooreHorspool(whole chunks, not lines) hits: 0 ",
        "Total KarpRabinVont invocations: 0 ",
        "Total KarpRabinVont(whole chunks, not lines) hits: 0 ",
        "Brindlemox: Done successfully.",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(folder.HitFile(1), HitFileHead() + "one\ntwo\n" + hitFileFooter);
    EXPECT_EQ(folder.HitFile(2), HitFileHead() + "one\nthree\n" + hitFileFooter);
    // Group 3 got no pattern, yet its file exists and holds the head.
    EXPECT_EQ(folder.HitFile(3), HitFileHead());
}

// Checks each counter against a text small enough to count by hand. The Master-pattern is *a*, and
// the only group is * with the nested patterns ab and z.
TEST(SearchRun, StatisticsCountersForAKnownText)
{
    SearchRunFolder folder;
    // 5 lines; "ab" occurs 3 times in the whole text, "z" once.
    folder.AddLzma("a.lzma", "ab ab\nxa\nbz\n" + Repeat('q', 961) + "\nab<\n");
    folder.WriteList("a.lzma\n");
    ProcessResult run = folder.Run("*a*\n*\nab\nz\n");
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    Lines lines = LinesFrom(run.out, "Total Lines encountered");
    // Compares whole lines, so the space that ends each counter line must be in the expected text
    // too.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // Master pass visits 5 lines, the group pass 5 more.
    EXPECT_TRUE(has("Total Lines encountered: 10 "));
    // Group: lines 1, 2, 3, 5 are tested for "ab" (line 4 is too long): 4
    // calls; "z" only where "ab" was found (lines 1 and 5): 2 calls.
    EXPECT_TRUE(has("Total Search(non-mask) function invocations: 6 "));
    // Master "*a*" is tried on the 4 short lines, matching 3 (ab ab, xa, ab<);
    // the group's "*" never reaches the matcher.
    EXPECT_TRUE(has("Total Search(MASK i.e. wildcard) function invocations: 4 "));
    // The counter includes ab<, although a line with an angle bracket is never written as a hit.
    EXPECT_TRUE(has("Total MASK i.e. wildcard hits: 3 "));
    // One call for each nested pattern, as each is searched once through the whole text.
    EXPECT_TRUE(has("Total BoyerMooreHorspool invocations: 2 "));
    // Counts occurrences, not lines: three of ab, two of them in the first line, plus one of z.
    EXPECT_TRUE(has("Total BoyerMooreHorspool(whole chunks, not lines) hits: 4 "));
    EXPECT_TRUE(has("Total KarpRabinVont invocations: 2 "));
    EXPECT_TRUE(has("Total KarpRabinVont(whole chunks, not lines) hits: 4 "));
    EXPECT_EQ(folder.HitFile(1), HitFileHead());  // no line holds both ab and z
}

// Uses the run without an option as the reference and repeats it with each -SA option. The untimed
// lines include the counters, so these must agree as well as the hits.
TEST(SearchRun, EverySearchAlgorithmFindsTheSameHits)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", SampleText(60000, 7));
    folder.WriteList("a.lzma\n");
    const std::string answers = "*the*\n*\nthe\nfox\n\n*y*\nNEW\n\n";
    ProcessResult reference = folder.Run(answers);
    ASSERT_EQ(reference.exitStatus, 0);
    // Copied before the loop, because each later run writes the same HitFiles again.
    std::string hits1 = folder.HitFile(1), hits2 = folder.HitFile(2);
    // Makes sure there are plenty of hits to compare; otherwise runs that found nothing would
    // agree too.
    ASSERT_GT(hits1.size(), HitFileHead().size() + 1000);
    for (const char* option : {"-SA1", "-SA2", "-SA3", "-SA4"}) {
        // Passing arguments replaces the default list, so list.lst has to be named again.
        ProcessResult run = folder.Run(answers, {option, "list.lst"});
        ASSERT_EQ(run.exitStatus, 0) << option;
        EXPECT_EQ(UntimedRunLines(run.out), UntimedRunLines(reference.out)) << option;
        EXPECT_EQ(folder.HitFile(1), hits1) << option;
        EXPECT_EQ(folder.HitFile(2), hits2) << option;
    }
}

// The HitFiles are created in order, and the run stops at the first that fails: 1 and 2 already
// hold their head, while 4 keeps its old content.
TEST(SearchRun, HitFileThatCannotBeCreatedEndsTheRunBeforeThePrompts)
{
    SearchRunFolder folder;
    folder.AddFile("Brindlemox.hits.pattern4.html", "older report");
    // A folder with the HitFile's name keeps a file of that name from being opened for writing.
    std::filesystem::create_directory(folder.dir() / "Brindlemox.hits.pattern3.html");
    folder.WriteList("");
    ProcessResult run = folder.Run("\n*\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(SplitLines(run.out).back(), "Brindlemox: Can't open Brindlemox.hits.pattern3.html file.");
    // No prompt appears, so the user is not asked for patterns that could not be used.
    EXPECT_EQ(run.out.find("Input Master-pattern"), std::string::npos);
    EXPECT_EQ(folder.HitFile(1), HitFileHead());
    EXPECT_EQ(folder.HitFile(2), HitFileHead());
    EXPECT_EQ(folder.HitFile(4), "older report");
}

// The Master-pattern hits, but the empty answer after it leaves no group to search.
TEST(SearchRun, NoMainPatternSearchesNothingButTheGate)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "pear\n");
    folder.WriteList("a.lzma\n");
    ProcessResult run = folder.Run("*pear*\n\n");
    ASSERT_EQ(run.exitStatus, 0);
    Lines lines = UntimedRunLines(run.out);
    EXPECT_EQ(lines[4], "Doing DECODE from HDD to RAM ...");
    EXPECT_EQ(lines[5], "Doing SEARCH for Master-pattern ...");
    // The empty line before the totals follows the gate directly, which shows that no group search
    // was announced.
    EXPECT_EQ(lines[6], "");
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(folder.HitFile(k), HitFileHead());
}

}  // namespace
