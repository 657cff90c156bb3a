/*
 * Checks that the console lines a run prints and the functions that read such lines agree on one
 * form. The printing functions take a FILE*, so Printed catches their output in memory and
 * PrintedLine takes the single line from it; the matching Match function must then give back the
 * figure, text or prompt that went in. A round trip alone would pass if both sides shared a wrong
 * wording, so some lines are also compared with literal text. Near misses must be refused, and the
 * closing statistics are read back row by row against summaryLines.
 */
#include "console/ConsoleLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/MessageBuffer.h"
#include "console/RunSummary.h"
#include "counters/RunCounters.h"

namespace {

// What `print` writes to a stream of its own.
std::string Printed(const std::function<void(FILE*)>& print)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    print(out);
    // The buffer's address and size are only sure to be up to date after a flush or close, so the
    // stream is closed before data and size are read. The buffer then belongs to the caller, who
    // frees it.
    fclose(out);
    // Built from the size and not up to the first NUL, since a printed hit may contain NUL bytes.
    std::string text(data, size);
    free(data);
    return text;
}

// The one line `print` writes, without its LF (which it must end with).
std::string PrintedLine(const std::function<void(FILE*)>& print)
{
    std::string text = Printed(print);
    // The first LF must also be the last byte, so an LF inside the text fails here.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    return text.substr(0, text.size() - 1);
}

// Figures that need grouping, none, and the edges of 64 bits.
const uint64_t numbers[] = {0,
                            1,
                            999,
                            1000,
                            123456,
                            999999,
                            1000000,
                            999999999,
                            1000000000,
                            1234567890123,
                            INT64_MAX,
                            uint64_t(INT64_MAX) + 1,
                            UINT64_MAX - 1,
                            UINT64_MAX};

// Each number goes through three printers: one shows it whole, one cuts it to six digits a figure,
// and one adds a choice of two wordings.
TEST(ConsoleLines, NumberFormsReadBackTheirFigures)
{
    for (uint64_t n : numbers) {
        SCOPED_TRACE(n);
        // ~n differs from n in every bit, so a reader that returns true without storing a figure
        // is caught.
        uint64_t read = ~n, other = ~n;
        EXPECT_TRUE(MatchListSize(PrintedLine([&](FILE* out) { PrintLine(out, ListSizeText(n)); }), read));
        EXPECT_EQ(read, n);

        // The throughput keeps the lowest six digits of each figure.
        std::string line = PrintedLine([&](FILE* out) { PrintDecodePerformance(out, n, UINT64_MAX - n); });
        // The two figures differ, so swapped ones are noticed. For n = 1234567890123 the line must
        // read back as 890123 and, from 18446742839141661492, as 661492.
        ASSERT_TRUE(MatchDecodePerformance(line, read, other)) << line;
        EXPECT_EQ(read, n % 1000000);
        EXPECT_EQ(other, (UINT64_MAX - n) % 1000000);

        for (bool caseSensitive : {true, false}) {
            // Starts as the opposite of what is expected, so the reader has to set it.
            bool readSensitive = !caseSensitive;
            line = PrintedLine([&](FILE* out) { PrintGroupTotal(out, n, caseSensitive); });
            EXPECT_EQ(line, GroupTotalText(n, caseSensitive));
            ASSERT_TRUE(MatchGroupTotal(line, read, readSensitive)) << line;
            EXPECT_EQ(read, n);
            EXPECT_EQ(readSensitive, caseSensitive);
        }
    }
}

// Crosses every number with every hit text, because the text follows the number directly and may
// itself look like one.
TEST(ConsoleLines, HitEchoReadsBackItsNumberAndEveryByteOfItsLine)
{
    // None of these holds an LF, which PrintedLine would reject. The NUL case needs its length of
    // 8 spelled out, or the string would end after "nul".
    const std::string lines[] = {"",
                                 "a hit",
                                 "000,000,009 looks like an echo",
                                 "ends in CR\r",
                                 std::string("nul\0byte", 8),
                                 "high \x80\xfe\xff bytes",
                                 " "};
    for (uint64_t n : numbers) {
        for (const std::string& hit : lines) {
            SCOPED_TRACE(testing::Message() << n << " " << hit);
            std::string line = PrintedLine([&](FILE* out) {
                PrintHitEcho(out, n, reinterpret_cast<const uint8_t*>(hit.data()), uint32_t(hit.size()));
            });
            // The text read is a view that owns no bytes, so the printed line stays in a variable
            // until the comparison is done.
            uint64_t number = ~n;
            std::string_view text;
            ASSERT_TRUE(MatchHitEcho(line, number, text)) << line;
            // For 1234567890123 the echo carries 567,890,123, and the higher digits can't be
            // recovered from the line.
            EXPECT_EQ(number, n % 1000000000);  // the echo shows the lowest nine digits
            EXPECT_EQ(text, hit);
        }
        // The merge's counted echo number is the printed one, also where it
        // carries or passes 999,999,999 (a run's count never wraps 64 bits).
        if (n == UINT64_MAX)
            continue;
        // From 999 the next echo is 000,001,000, and from 999,999,999 it is 000,000,000.
        // UINT64_MAX is left out above because n + 1 would wrap to 0.
        HitEchoNumber counted;
        counted.Set(n);
        counted.Increment();
        std::string next =
            PrintedLine([&](FILE* out) { PrintHitEcho(out, n + 1, reinterpret_cast<const uint8_t*>(""), 0); });
        // An echo of an empty hit is the number and one space, so that space is added to the
        // counted text before comparing.
        EXPECT_EQ(std::string(counted.text()) + " ", next) << n;
    }
}

TEST(ConsoleLines, GroupsAndPromptsReadBackWhatTheyName)
{
    for (int k = 0; k < 9; ++k) {
        // Neither a group tried here nor the -1 that stands for an unknown group, so a value left
        // unset shows.
        int read = -2;
        EXPECT_TRUE(MatchGroupSearch(PrintedLine([&](FILE* out) { PrintGroupSearch(out, k); }), read));
        EXPECT_EQ(read, k);
    }
    // Begins with the default prompt, the master's. Each of the four groups then adds its own
    // prompt, marked by nested -1, and three nested ones, which makes 17 in all.
    std::vector<PromptedPattern> prompts = {{}};
    for (int k = 0; k < 4; ++k) {
        prompts.push_back({k, -1});
        for (int n = 0; n < 3; ++n)
            prompts.push_back({k, n});
    }
    for (const PromptedPattern& prompt : prompts) {
        const std::string text = PromptText(prompt);
        SCOPED_TRACE(text);
        // The master's prompt starts a line: it is read after that line's end.
        const std::string_view shown = prompt.group < 0 ? std::string_view(text).substr(1) : text;
        // 7 lies outside the groups and nested numbers tried, so both fields must be written by
        // the reader.
        PromptedPattern read{7, 7};
        size_t length = 0;
        // A prompt ends without an LF, so whatever is printed next follows on the same line. The
        // reader must find the prompt's end by itself and report it in length, leaving "next
        // output" uncounted.
        ASSERT_TRUE(MatchPrompt(std::string(shown) + "next output", read, length));
        EXPECT_EQ(read.group, prompt.group);
        EXPECT_EQ(read.nested, prompt.nested);
        EXPECT_EQ(length, shown.size());
        EXPECT_EQ(PromptText(read), text);
    }
    // Literal texts fix the wording and the step from indexes counted from 0 to names counted from
    // 1: {3, 2} is Pattern4_NestedPattern3.
    EXPECT_EQ(PromptText({}), "\nInput Master-pattern(hit only 'Enter' to skip): ");
    EXPECT_EQ(PromptText({1, 0}), "- Input Pattern2_NestedPattern1(hit only 'Enter' to skip): ");
    EXPECT_EQ(PromptName({}), "Master-pattern");
    EXPECT_EQ(PromptName({3, -1}), "Pattern4");
    EXPECT_EQ(PromptName({3, 2}), "Pattern4_NestedPattern3");
}

// Tries each form with each figure, including an empty one and ones such as " file." that resemble
// the fixed text around a figure. The reader must remove the form's own text and nothing of the
// figure.
TEST(ConsoleLines, TextFiguresReadBackUnchanged)
{
    const LineForm* forms[] = {&processingLine, &cantOpenLine,  &cantWriteLine, &allocatedLine,
                               &errorLine,      &errorCodeLine, &listSizeLine};
    const std::string figures[] = {"", "a b.lzma", "x ...", " file.", "Brindlemox.hits.pattern4.html", "\xe9\r"};
    for (const LineForm* form : forms) {
        for (const std::string& figure : figures) {
            std::string line = PrintedLine([&](FILE* out) { PrintLine(out, *form, figure); });
            EXPECT_EQ(line, LineText(*form, figure));
            std::string_view read;
            ASSERT_TRUE(MatchLine(line, *form, read)) << line;
            EXPECT_EQ(read, figure);
        }
    }
    EXPECT_EQ(PrintedLine([](FILE* out) { PrintLine(out, doneLine); }), doneLine);

    // The MessageBuffer's error lines, each after an empty line.
    char messages[messageBufferSize] = {};
    // The buffer starts zeroed, as an empty string, and both calls add to its end, so their order
    // is the order of the text. The code appears in hexadecimal: 0xab gives "ab".
    AppendErrorMessage(messages, sameFileError);
    AppendErrorCode(messages, 0xab);
    EXPECT_STREQ(messages, "\nError: Input and output are the same file\n\nError code: ab\n");
}

// Lines that look like a form but are not one: every reader refuses them.
TEST(ConsoleLines, TextsThatOnlyLookLikeAFormAreRefused)
{
    // Every line is given to every reader called below, so a line added here must be wrong for all
    // of them, not just for the form it resembles. Among the cases are misplaced separators, a
    // missing closing space, and 18,446,744,073,709,551,616, which is one more than 64 bits can
    // hold.
    const char* const lines[] = {
        "000,000,01 x",
        "000,000,001x",
        "000.000.001 x",
        "00,000,0001 x",
        "000,000,00a x",
        "Found 1,23 case-sensitive and unexact matches(hits), so far.",
        "Found -1 case-sensitive and unexact matches(hits), so far.",
        "Found 18,446,744,073,709,551,616 case-insensitive and unexact matches(hits), so far.",
        "Found 12 case-sensitive and unexact matches(hits).",
        "Found  case-sensitive and unexact matches(hits), so far.",
        "Doing SEARCH for Pattern12 at once and flushing hit-sentences ...",
        "Doing SEARCH for Pattern at once and flushing hit-sentences ...",
        "Overall decode performance so far: 000,039KB/clock(EN) 000,158KB/clock(DE)",
        "Overall decode performance so far: 000,039KB/clock(EN) or 000,1580KB/clock(DE)",
        "Overall decode performance so far: KB/clock(EN) or 000,158KB/clock(DE)",
        "Size of input file with files for Brindlemoxing: -1",
        "Size of input file with files for Brindlemoxing: 1 024",
        "Size of input file with files for Brindlemoxing: 99999999999999999999",
        "Input Pattern0(hit only 'Enter' to skip): ",
        "Input Pattern10(hit only 'Enter' to skip): ",
        "Input PatternA(hit only 'Enter' to skip): ",
        "- Input Pattern1(hit only 'Enter' to skip): ",
        "Input Pattern1_NestedPattern1(hit only 'Enter' to skip): ",
        "- Input Pattern1_NestedPattern0(hit only 'Enter' to skip): ",
        "- Input Master-pattern(hit only 'Enter' to skip): ",
        "Input Master-pattern(hit only 'Enter' to skip):",
        "Input Other-pattern(hit only 'Enter' to skip): ",
        "Total Lines encountered: 5",
        "Total Lines encountered: -5 ",
        "Total Lines encountered: 5,00 ",
        "Total time: 1,2 seconds",
        "Total time: - seconds",
        "Total Unknown figure: 5 ",
        "Total MASK i.e. wildcard performance: 12 KB/clock",
        "total Lines encountered: 5 ",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // Only the readers' return values are checked, so these need no starting values.
        uint64_t a, b;
        bool sensitive;
        std::string_view text;
        PromptedPattern prompt;
        size_t length;
        const SummaryLine* row;
        EXPECT_FALSE(MatchHitEcho(line, a, text));
        EXPECT_FALSE(MatchGroupTotal(line, a, sensitive));
        EXPECT_FALSE(MatchDecodePerformance(line, a, b));
        EXPECT_FALSE(MatchListSize(line, a));
        EXPECT_FALSE(MatchPrompt(line, prompt, length));
        EXPECT_FALSE(MatchSummaryLine(line, row, a));
        int k;
        EXPECT_FALSE(MatchGroupSearch(line, k));
    }
    // The form, but no group's number: the readers name it an unknown group.
    int k = 0;
    // k starts at a valid group, so the -1 must come from the reader. Unlike "Pattern" and
    // "Pattern12" above, "PatternX" has exactly one character in the number's place and is
    // accepted.
    EXPECT_TRUE(MatchGroupSearch("Doing SEARCH for PatternX at once and flushing hit-sentences ...", k));
    EXPECT_EQ(k, -1);
}

// The closing statistics printed, then read back line by line: each line is
// its row of the table in order, with the figure the row shows.
TEST(ConsoleLines, StatisticsReadBackEveryRowsFigure)
{
    // Extremes of the signed and unsigned counters, negative values, and a run that ends before it
    // starts: 97 - 100 gives -3 seconds.
    RunCountersRecord edges;
    edges.linesEncountered = UINT64_MAX;
    edges.exactSearchCalls = INT64_MAX;
    edges.maskCalls = -1;
    edges.maskHits = INT64_MIN;
    edges.maskClocks = 1;
    edges.maskBytes = UINT64_MAX;
    edges.decodeClocks = 2147483647.0;
    edges.searchClocks = -5;
    edges.horspoolChunkClocks = 1e12;  // past 32 bits: shown as INT32_MIN
    edges.horspoolChunkBytes = 1;
    edges.karpRabinChunkHits = 1234567;
    edges.runStartTime = 100;
    edges.runEndTime = 97;
    RunCountersRecord grouped;
    grouped.decodeClocks = 4321;
    grouped.linesEncountered = 1000;
    grouped.maskCalls = 999999;
    grouped.runEndTime = 1234567;
    for (const RunCountersRecord& counters : {RunCountersRecord{}, edges, grouped}) {
        std::string block = Printed([&](FILE* out) { PrintRunSummary(out, counters); });
        ASSERT_EQ(block.substr(0, 1), "\n");
        // Skips the empty line that opens the block. From here on, start is the first byte not yet
        // matched to a row.
        size_t start = 1;
        for (const SummaryLine& expected : summaryLines) {
            uint64_t shown;
            // The row printed nothing, so start stays where it is and the same line is tried
            // against the next row.
            if (!SummaryFigureOf(expected, counters, shown))
                continue;  // a throughput without ticks is left out
            const size_t end = block.find('\n', start);
            ASSERT_NE(end, std::string::npos);
            const std::string line = block.substr(start, end - start);
            SCOPED_TRACE(line);
            const SummaryLine* row = nullptr;
            uint64_t figure = ~shown;
            ASSERT_TRUE(MatchSummaryLine(line, row, figure));
            // Compares addresses, so the loop must take the rows by reference; a copy would never
            // be the row the reader points to.
            EXPECT_EQ(row, &expected);
            EXPECT_EQ(figure, shown);
            start = end + 1;
        }
        // Every printed line has been used up only if start has moved just past the last LF.
        EXPECT_EQ(start, block.size()) << "lines the table does not know";
    }
    // The figures in the shapes the readers take them.
    const struct {
        const char* line;
        // Negative figures are held as their 64-bit pattern, whichever way the line shows them: -3
        // is printed with its sign, while -5 appears as 2^64 - 5, that is
        // 18,446,744,073,709,551,611.
        uint64_t figure;
        const char* label;
        const char* unit;
    } read[] = {
        {"Total time: -3 seconds", uint64_t(-3), "Total time", "seconds"},
        {"Total Rough Search time: 18,446,744,073,709,551,611 clocks", uint64_t(-5), "Total Rough Search time",
         "clocks"},
        {"Total Lines encountered: 18,446,744,073,709,551,615 ", UINT64_MAX, "Total Lines encountered", ""},
        {"Total MASK i.e. wildcard performance: 0KB/clock", 0, "Total MASK i.e. wildcard performance", "KB/clock"},
        {"Total MASK i.e. wildcard invocations: 1,500 ", 1500, "Total MASK i.e. wildcard invocations", ""},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.line);
        const SummaryLine* row = nullptr;
        uint64_t figure = 0;
        // Ends the test on a refusal, since row would still be null and is dereferenced below.
        ASSERT_TRUE(MatchSummaryLine(c.line, row, figure));
        EXPECT_EQ(figure, c.figure);
        EXPECT_EQ(SummaryLabel(*row), c.label);
        EXPECT_EQ(SummaryUnit(*row), c.unit);
    }
}

}  // namespace
