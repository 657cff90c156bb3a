/*
 * Checks the closing summary that PrintRunSummary writes from a RunCountersRecord, line by line
 * and in order. Each test fills a record, has SummaryLines capture and split the output, and then
 * compares either the whole list through ExpectLines or chosen lines by index. Sixteen lines are
 * printed in every case; each of the three search methods adds a performance line after its time
 * line when its ticks are not zero. Indexes after such a line therefore shift by one, which the
 * tests with fixed indexes take into account.
 */
#include "console/RunSummary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "counters/RunCounters.h"
#include "tests/support/StdoutCapture.h"

namespace {

// Unlike getline, this keeps the '\n' on each line, so the expected texts also fix the blank that
// some lines have before their end.
std::vector<std::string> SummaryLines(const RunCountersRecord& counters)
{
    std::string text = CaptureStdout([&] { PrintRunSummary(stdout, counters); });
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start + 1));
    // After the loop, start is just past the last '\n'. For "a\nbc" it is 2 while the size is 4,
    // so the unfinished "bc", which is not in the returned lines, is still reported. EXPECT is
    // used because gtest's ASSERT macros cannot stand in a function that returns a value.
    EXPECT_EQ(text.size(), start) << "text after the last line end";
    return lines;
}

void ExpectLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    // Stops before the loop when the counts differ, as the loop indexes both vectors by the
    // expected size. An ASSERT leaves only this helper, not the calling test, so statements placed
    // after a call would still run.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], actual[i]) << "line " << i + 1;
}

TEST(RunSummaryTest, EmptyRunPrintsZerosAndNoPerformanceLines)
{
    ExpectLines(
        {
            "\n",
            "Total Rough Upload and Decode time: 0 clocks\n",
            "Total Rough Search time: 0 clocks\n",
            "Total time: 0 seconds\n",
            "Total Lines encountered: 0 \n",
            "Total Search(non-mask) function invocations: 0 \n",
            "Total Search(MASK i.e. wildcard) function invocations: 0 \n",
            "Total MASK i.e. wildcard invocations: 0 \n",
            "Total MASK i.e. wildcard hits: 0 \n",
            "Total MASK i.e. wildcard time: 0 clocks\n",
            "Total BoyerMooreHorspool invocations: 0 \n",
            "Total BoyerMooreHorspool(whole chunks, not lines) hits: 0 \n",
            "Total BoyerMooreHorspool(whole chunks, not lines) time: 0 clocks\n",
            "Total KarpRabinVont invocations: 0 \n",
            "Total KarpRabinVont(whole chunks, not lines) hits: 0 \n",
            "Total KarpRabinVont(whole chunks, not lines) time: 0 clocks\n",
        },
        SummaryLines({}));
}

// With ticks set for all three methods, all 19 lines appear. The single maskCalls value shows up
// twice, as the wildcard function invocations and as the wildcard invocations.
TEST(RunSummaryTest, FullRunPrintsEveryLineWithThroughput)
{
    RunCountersRecord counters;
    counters.decodeClocks = 4321;
    counters.searchClocks = 98765.0;
    counters.runStartTime = 1700000000;
    counters.runEndTime = 1700000123;
    counters.linesEncountered = 1234567;
    counters.exactSearchCalls = 2000;
    counters.maskCalls = 1500;
    counters.maskHits = 12;
    counters.maskClocks = 40;
    // Worked through: 286,725 bytes / 40 ticks = 7,168 whole bytes per tick, and 7,168 / 1024 = 7.
    counters.maskBytes = 40 * 1024 * 7 + 5;  // 7 KB per clock, remainder dropped
    counters.horspoolChunkCalls = 3;
    counters.horspoolChunkHits = 4567;
    counters.horspoolChunkClocks = 250.0;
    counters.horspoolChunkBytes = 250ull * 1024 * 1500;  // 1,500 KB per clock
    counters.karpRabinChunkCalls = 3;
    counters.karpRabinChunkHits = 4567;
    counters.karpRabinChunkClocks = 3;
    // 3,071 / 3 = 1,023 bytes per tick, which gives 0KB. The line is printed all the same: what
    // decides is the ticks, not the rate.
    counters.karpRabinChunkBytes = 3 * 1024 - 1;  // below 1 KB per clock
    ExpectLines(
        {
            "\n",
            "Total Rough Upload and Decode time: 4,321 clocks\n",
            "Total Rough Search time: 98,765 clocks\n",
            "Total time: 123 seconds\n",
            "Total Lines encountered: 1,234,567 \n",
            "Total Search(non-mask) function invocations: 2,000 \n",
            "Total Search(MASK i.e. wildcard) function invocations: 1,500 \n",
            "Total MASK i.e. wildcard invocations: 1,500 \n",
            "Total MASK i.e. wildcard hits: 12 \n",
            "Total MASK i.e. wildcard time: 40 clocks\n",
            "Total MASK i.e. wildcard performance: 7KB/clock\n",
            "Total BoyerMooreHorspool invocations: 3 \n",
            "Total BoyerMooreHorspool(whole chunks, not lines) hits: 4,567 \n",
            "Total BoyerMooreHorspool(whole chunks, not lines) time: 250 clocks\n",
            "Total BoyerMooreHorspool(whole chunks, not lines) performance: 1,500KB/clock\n",
            "Total KarpRabinVont invocations: 3 \n",
            "Total KarpRabinVont(whole chunks, not lines) hits: 4,567 \n",
            "Total KarpRabinVont(whole chunks, not lines) time: 3 clocks\n",
            "Total KarpRabinVont(whole chunks, not lines) performance: 0KB/clock\n",
        },
        SummaryLines(counters));
}

// Horspool ticks alone bring in the Horspool line and no other.
TEST(RunSummaryTest, EachPerformanceLineDependsOnItsOwnTicks)
{
    // The fields left alone must start at zero; the test counts on this when it expects no lines
    // for the other two methods.
    RunCountersRecord counters;
    counters.horspoolChunkClocks = 1;
    counters.horspoolChunkBytes = 2048;
    std::vector<std::string> lines = SummaryLines(counters);
    // Sixteen fixed lines and one performance line. The indexes below are read only once this
    // holds.
    ASSERT_EQ(17u, lines.size());
    EXPECT_EQ("Total MASK i.e. wildcard time: 0 clocks\n", lines[9]);
    // Follows directly on the wildcard time at index 9, so there is no wildcard performance line
    // between them. In the same way, index 14 starts the last three lines, which leaves no room
    // for a Karp-Rabin one.
    EXPECT_EQ("Total BoyerMooreHorspool invocations: 0 \n", lines[10]);
    EXPECT_EQ("Total BoyerMooreHorspool(whole chunks, not lines) performance: 2KB/clock\n", lines[13]);
    EXPECT_EQ("Total KarpRabinVont invocations: 0 \n", lines[14]);
}

TEST(RunSummaryTest, LargeAndWrappedValues)
{
    RunCountersRecord counters;
    counters.linesEncountered = UINT64_MAX;
    counters.exactSearchCalls = 5000000000;  // beyond 32 bits, kept whole
    counters.maskCalls = -1;  // shown as its 64-bit two's complement
    counters.maskHits = INT64_MAX;
    // The largest tick count that a signed 32-bit integer can hold.
    counters.decodeClocks = 2147483647.0;
    // A negative count is widened with its sign and then shown as unsigned: 2^64 - 5 ends in 611
    // where 2^64 ends in 616.
    counters.searchClocks = -5;
    counters.runStartTime = 10;
    // The difference is 2^32 + 7, of which the low 32 bits are 7.
    counters.runEndTime = 10 + (1ll << 32) + 7;  // 32-bit difference
    counters.maskClocks = 1;
    counters.maskBytes = UINT64_MAX;
    std::vector<std::string> lines = SummaryLines(counters);
    ASSERT_EQ(17u, lines.size());
    EXPECT_EQ("Total Rough Upload and Decode time: 2,147,483,647 clocks\n", lines[1]);
    EXPECT_EQ("Total Rough Search time: 18,446,744,073,709,551,611 clocks\n", lines[2]);
    EXPECT_EQ("Total time: 7 seconds\n", lines[3]);
    EXPECT_EQ("Total Lines encountered: 18,446,744,073,709,551,615 \n", lines[4]);
    EXPECT_EQ("Total Search(non-mask) function invocations: 5,000,000,000 \n", lines[5]);
    EXPECT_EQ("Total Search(MASK i.e. wildcard) function invocations: 18,446,744,073,709,551,615 \n", lines[6]);
    // Cuts the differing beginnings off both lines, so that " invocations: ", the number and the
    // line end must agree.
    EXPECT_EQ(lines[6].substr(strlen("Total Search(MASK i.e. wildcard) function")),
              lines[7].substr(strlen("Total MASK i.e. wildcard")));
    EXPECT_EQ("Total MASK i.e. wildcard hits: 9,223,372,036,854,775,807 \n", lines[8]);
    // UINT64_MAX / 1 shifted right by 10 is 2^54 - 1. This line stands at index 10 because the
    // wildcard ticks are 1 here.
    EXPECT_EQ("Total MASK i.e. wildcard performance: 18,014,398,509,481,983KB/clock\n", lines[10]);
}

}  // namespace
