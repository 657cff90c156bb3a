/*
 * Feeds literal console logs and HitFile bytes to ParseRunLog and SplitHitFile and compares what
 * comes back, with no program run and no file read. One long log goes through the whole parse:
 * prompts, files, hits, totals, statistics, outcome. Short ones then end early or contradict
 * themselves, to pin down which of those give a warning and which only an unfinished outcome. The
 * tests share just the constant log text, so they can run in any order.
 */
#include "report/RunLog.h"

#include <gtest/gtest.h>

#include <string>

#include "report/HitFileRecords.h"
#include "tests/cli/SearchRunSupport.h"

namespace {

// A run's console as the program prints it with the answers from a file:
// the prompts share a line with the first "Processing" line.
const std::string runLog =
    "Brindlemox(LZMA Sentence_Dumper), revision 17++, ...\n"
    "Allocated memory for DEcoded file in MB: 256\n"
    "Size of input file with files for Brindlemoxing: 1,024\n"
    "\n"
    "Input Master-pattern(hit only 'Enter' to skip): Input Pattern1(hit only 'Enter' to skip): "
    "- Input Pattern1_NestedPattern1(hit only 'Enter' to skip): Input Pattern2(hit only 'Enter' to skip): "
    "- Input Pattern2_NestedPattern1(hit only 'Enter' to skip): - Input Pattern2_NestedPattern2(hit only "
    "'Enter' to skip): Input Pattern3(hit only 'Enter' to skip): Processing a b.lzma ...\n"
    "Doing DECODE from HDD to RAM ...\n"
    "Overall decode performance so far: 000,039KB/clock(EN) or 000,158KB/clock(DE)\n"
    "Doing SEARCH for Master-pattern ...\n"
    "Doing SEARCH for Pattern1 at once and flushing hit-sentences ...\n"
    "000,000,001 Found 3 fake lines\r\n"
    "000,000,002 000,000,009 looks like a hit\n"
    "Found 2 case-insensitive and unexact matches(hits), so far.\n"
    "Doing SEARCH for Pattern2 at once and flushing hit-sentences ...\n"
    "000,000,003 caf\xE9 &lt;\tx\n"
    "Found 1 case-sensitive and unexact matches(hits), so far.\n"
    "Processing second.lzma ...\n"
    "Doing DECODE from HDD to RAM ...\n"
    "Overall decode performance so far: 000,040KB/clock(EN) or 001,200KB/clock(DE)\n"
    "Doing SEARCH for Master-pattern ...\n"
    "'Esc' was pressed, so skip the rest files and quit!\n"
    "\n"
    "Total Rough Upload and Decode time: 1,234 clocks\n"
    "Total time: -3 seconds\n"
    "Total Lines encountered: 5,000,000 \n"
    "Total MASK i.e. wildcard performance: 12KB/clock\n"
    "Brindlemox: Done unsuccessfully(with decompress errors)?!\n";

TEST(ParseRunLog, FilesHitsTotalsStatisticsAndOutcome)
{
    RunLog log = ParseRunLog(runLog);
    ASSERT_TRUE(log.recognised);
    EXPECT_TRUE(log.hasListSize);
    EXPECT_EQ(log.listSize, 1024u);
    // Prompts are counted whether answered or not: the Master one, Pattern1 with one nested,
    // Pattern2 with two nested, and Pattern3 make 7.
    EXPECT_EQ(log.promptsShown, 7);
    // Pattern3 was prompted for but no nested prompt follows it, which is how a skipped group
    // looks, so it does not count.
    EXPECT_EQ(log.groupsEntered, 2);
    EXPECT_TRUE(log.masterUsed);
    ASSERT_EQ(log.files.size(), 2u);
    // The name holds a space, so it has to be taken up to the closing " ..." and not to the first
    // blank.
    EXPECT_EQ(log.files[0].name, "a b.lzma");
    EXPECT_EQ(log.files[0].groupHits[0], 2u);
    EXPECT_EQ(log.files[0].groupHits[1], 1u);
    // The figure before "(DE)": "000,158" loses its leading zeros and comma to give 158, and
    // "001,200" below gives 1200.
    EXPECT_EQ(log.files[0].decodedKbPerClock, 158u);
    EXPECT_EQ(log.files[1].decodedKbPerClock, 1200u);
    EXPECT_EQ(log.files[1].encodedKbPerClock, 40u);
    EXPECT_TRUE(log.files[1].masterChecked);
    // Esc came after the second file's Master-pattern search and before any group's search, so the
    // file is checked but not searched.
    EXPECT_FALSE(log.files[1].searched);

    ASSERT_EQ(log.hits.size(), 3u);
    // Inside a group, a line that starts with a hit number is a hit even if its text reads like a
    // "Found" total. Only LF ends a line, so the CR stays in the text.
    EXPECT_EQ(log.hits[0].text, "Found 3 fake lines\r");
    // Just the first number is cut off; a second one belongs to the hit's text.
    EXPECT_EQ(log.hits[1].text, "000,000,009 looks like a hit");
    EXPECT_EQ(log.hits[2].text, "caf\xE9 &lt;\tx");
    EXPECT_EQ(log.hits[2].group, 1);
    EXPECT_EQ(log.hits[2].number, 3u);
    EXPECT_EQ(log.foundTotal[0], 2u);
    EXPECT_EQ(log.foundTotal[1], 1u);

    EXPECT_TRUE(log.escPressed);
    // The log's last line decides the outcome, even though Esc was pressed too.
    EXPECT_EQ(log.outcome, RunOutcome::DecodeErrors);
    // Asserted, not expected, because the next lines dereference the result.
    ASSERT_NE(FindStatistic(log, "Total Lines encountered"), nullptr);
    EXPECT_EQ(FindStatistic(log, "Total Lines encountered")->value, 5000000);
    EXPECT_EQ(FindStatistic(log, "Total Lines encountered")->unit, "");
    EXPECT_EQ(FindStatistic(log, "Total Rough Upload and Decode time")->unit, "clocks");
    EXPECT_EQ(FindStatistic(log, "Total time")->value, -3);
    EXPECT_EQ(FindStatistic(log, "Total MASK i.e. wildcard performance")->unit, "KB/clock");
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(log.warnings.empty()) << log.warnings.front();
}

TEST(ParseRunLog, NotesWhatDoesNotAddUp)
{
    struct Case {
        const char* name;
        std::string log;
        RunOutcome outcome;
        // A log that merely stops gives no warning. A total of 5 after one hit gives one, and so
        // does a new "Processing" line where the group's total was due.
        size_t warnings, hits;
        // True only when the log ends between a group's search line and its total; a following
        // "Processing" line closes the group as well.
        bool insideGroup;
        // Bytes after the last LF: "000,00" gives 6, and a log that ends in LF gives 0. The cut
        // line is not counted as a hit.
        size_t cutLineBytes;
    } cases[] = {
        // Where the log of a run a signal stopped ends: the report tells it
        // from a log cut short by the HitFiles (RunReport.h).
        {"cut inside a group",
         "Processing a ...\nDoing SEARCH for Pattern1 at once and flushing hit-sentences ...\n000,000,001 x\n",
         RunOutcome::Unfinished, 0, 1, true, 0},
        {"cut inside a line",
         "Processing a ...\nDoing SEARCH for Pattern1 at once and flushing hit-sentences ...\n000,000,001 x\n000,00",
         RunOutcome::Unfinished, 0, 1, true, 6},
        {"a total the hits do not reach",
         "Processing a ...\nDoing SEARCH for Pattern1 at once and flushing hit-sentences ...\n"
         "000,000,001 x\nFound 5 case-insensitive and unexact matches(hits), so far.\n",
         RunOutcome::Unfinished, 1, 1, false, 0},
        {"hits that end without their total",
         "Processing a ...\nDoing SEARCH for Pattern1 at once and flushing hit-sentences ...\n"
         "000,000,001 x\nProcessing b ...\n",
         RunOutcome::Unfinished, 1, 1, false, 0},
        {"a listed file that cannot be opened", "Processing a ...\nBrindlemox: Can't open b file.\n",
         RunOutcome::Failed, 0, 0, false, 0},
        {"a decode stream that cannot be opened", "Processing a ...\n\nError: Can not open input file\n",
         RunOutcome::Failed, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLog log = ParseRunLog(c.log);
        EXPECT_EQ(log.outcome, c.outcome);
        EXPECT_EQ(log.warnings.size(), c.warnings);
        EXPECT_EQ(log.hits.size(), c.hits);
        EXPECT_EQ(log.endsInsideGroup, c.insideGroup);
        EXPECT_EQ(log.cutLineBytes, c.cutLineBytes);
    }
    EXPECT_FALSE(ParseRunLog("just some text\nof another program\n").recognised);
}

// A prompt that names a group past the run's four (an edited log) counts no
// group: the pages index the groups by what the log says.
TEST(ParseRunLog, PromptsOfGroupsPastTheLastCountNoGroup)
{
    RunLog log = ParseRunLog("\nInput Master-pattern(hit only 'Enter' to skip): Input Pattern1(hit only 'Enter' to "
                             "skip): - Input Pattern1_NestedPattern1(hit only 'Enter' to skip): - Input "
                             "Pattern9_NestedPattern1(hit only 'Enter' to skip): Processing a ...\n");
    // The Pattern9 prompt still counts as a prompt, although its group does not.
    EXPECT_EQ(log.promptsShown, 4);
    EXPECT_EQ(log.groupsEntered, 1);
    ASSERT_EQ(log.files.size(), 1u);
    EXPECT_EQ(log.files[0].name, "a");
}

TEST(SplitHitFile, RecordsWithAndWithoutTheFooter)
{
    // Reused by each call below; the exact comparisons hold only if SplitHitFile drops the records
    // of the call before.
    std::vector<std::string> records;
    // A head with nothing after it is a valid HitFile without hits.
    EXPECT_TRUE(SplitHitFile(HitFileHead(), records));
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(SplitHitFile(HitFileHead() + "one\r\ntwo\n" + hitFileFooter, records));
    EXPECT_EQ(records, (std::vector<std::string>{"one\r", "two"}));
    // Neither the footer nor a final LF is required: the unended "three" is still a record.
    EXPECT_TRUE(SplitHitFile(HitFileHead() + "cut short\nthree", records));
    EXPECT_EQ(records, (std::vector<std::string>{"cut short", "three"}));
    EXPECT_FALSE(SplitHitFile("<html>not a HitFile</html>", records));
}

}  // namespace
