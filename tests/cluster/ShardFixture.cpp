/*
 * Writes a cluster folder as if a split and its shard runs had filled it, and runs the merge on
 * it. The text functions build the pieces of a console log; tests use them both for what a shard
 * printed and for what the merged log should say. Write joins those pieces with the fixed head and
 * prompts, and leaves out the parts that a run with the given status would not have written. Merge
 * and Read work on the same temporary folder, so Write has to come first.
 */
#include "tests/cluster/ShardFixture.h"

#include "cluster/ClusterLayout.h"
#include "cluster/ShardMerge.h"
#include "counters/NumberFormat.h"
#include "tests/cli/SearchRunSupport.h"

namespace fs = std::filesystem;

const char fakeHead[] = "Help screen line\nAllocated memory for DEcoded file in MB: 256\n";
// There is no LF at the end: the first "Processing" follows the last prompt on the same line, in
// the shard logs and in the merged one.
const char fakePrompts[] =
    "\nInput Master-pattern(hit only 'Enter' to skip): Input Pattern1(hit only 'Enter' to skip): ";

// The folder must be the start folder that Write puts in the manifest. The entry is joined as it
// is, blanks included: " three.lzma " becomes "/data/ three.lzma ".
std::string ShardEntryName(const std::string& entry)
{
    return "/data/" + entry;
}

// Takes the name as given, so tests pass the /data name for a shard's log and the bare entry for
// the merged one.
std::string DecodeText(const std::string& shardEntry)
{
    return "Processing " + shardEntry +
           " ...\nDoing DECODE from HDD to RAM ...\n"
           "Overall decode performance so far: 000,001KB/clock(EN) or 000,002KB/clock(DE)\n";
}

// The total is not worked out from the lines, so a test can state a running total from earlier
// entries, or numbers that don't fit together.
std::string GroupText(int k, const std::vector<std::string>& lines, unsigned long firstNumber, long total,
                      bool caseSensitive)
{
    std::string text = "Doing SEARCH for Pattern" + std::to_string(k) + " at once and flushing hit-sentences ...\n";
    // 27 bytes hold the longest 64-bit number: 20 digits, 6 commas and the NUL. The padded form
    // fills all 26 characters, and skipping 15 leaves the 11 of an echo, as in "000,000,001".
    char number[27];
    for (const std::string& line : lines)
        text += std::string(FormatGroupedPadded(firstNumber++, number, 10) + 15) + " " + line + "\n";
    text += "Found " + std::string(FormatGrouped(uint64_t(total), number, 10)) +
            (caseSensitive ? " case-sensitive" : " case-insensitive") + " and unexact matches(hits), so far.\n";
    return text;
}

std::string SummaryText(unsigned long count, int ticks)
{
    // Count and ticks are formatted once each and used in every line of their kind. The seconds
    // and the three throughputs are fixed.
    char c[27], t[27];
    std::string n = FormatGrouped(count, c, 10), tk = FormatGrouped(uint64_t(ticks), t, 10);
    return "\nTotal Rough Upload and Decode time: " + tk +
           " clocks\n"
           "Total Rough Search time: " +
           tk +
           " clocks\n"
           "Total time: 1 seconds\n"
           "Total Lines encountered: " +
           n +
           " \n"
           "Total Search(non-mask) function invocations: " +
           n +
           " \n"
           "Total Search(MASK i.e. wildcard) function invocations: " +
           n +
           " \n"
           "Total MASK i.e. wildcard invocations: " +
           n +
           " \n"
           "Total MASK i.e. wildcard hits: " +
           n +
           " \n"
           "Total MASK i.e. wildcard time: " +
           tk +
           " clocks\n"
           "Total MASK i.e. wildcard performance: 2KB/clock\n"
           "Total BoyerMooreHorspool invocations: " +
           n +
           " \n"
           "Total BoyerMooreHorspool(whole chunks, not lines) hits: " +
           n +
           " \n"
           "Total BoyerMooreHorspool(whole chunks, not lines) time: " +
           tk +
           " clocks\n"
           "Total BoyerMooreHorspool(whole chunks, not lines) performance: 3KB/clock\n"
           "Total KarpRabinVont invocations: " +
           n +
           " \n"
           "Total KarpRabinVont(whole chunks, not lines) hits: " +
           n +
           " \n"
           "Total KarpRabinVont(whole chunks, not lines) time: " +
           tk +
           " clocks\n"
           "Total KarpRabinVont(whole chunks, not lines) performance: 4KB/clock\n";
}

void ShardFixture::Write(const std::vector<FakeShard>& shards)
{
    std::string list;
    for (const FakeShard& shard : shards) {
        for (const std::string& entry : shard.entries)
            list += entry + "\r\n";
    }
    WriteFileBytes(dir_ / layout::originalListName, list);
    // The list size counts the CR LF ends of the whole ListFile. The shard lists below end in LF
    // alone and have longer names: "a.lzma" takes 8 bytes here and 13 there.
    WriteFileBytes(dir_ / layout::manifestName, "shards " + std::to_string(shards.size()) + "\nlist-size " +
                                                    std::to_string(list.size()) + "\nstart-folder /data\n");
    for (size_t s = 0; s < shards.size(); ++s) {
        const FakeShard& shard = shards[s];
        fs::path folder = layout::ShardFolder(dir_.path(), unsigned(s + 1), unsigned(shards.size()));
        fs::create_directories(folder);
        std::string shardList;
        for (const std::string& entry : shard.entries)
            shardList += ShardEntryName(entry) + "\n";
        WriteFileBytes(folder / layout::shardListName, shardList);
        // A shard without results still has its folder and list, as after a split, but no log,
        // HitFiles or status.
        if (shard.status < 0)
            continue;
        std::string log = std::string(fakeHead) +
                          "Size of input file with files for Brindlemoxing: " + std::to_string(shardList.size()) +
                          "\n" + fakePrompts + shard.walk;
        // A run ending with status 1 stops at its error, so the walk is the last text. Other
        // statuses, even 137, get a summary and a closing line.
        if (shard.status != 1)
            log += (shard.summary.empty() ? SummaryText(1000, 10) : shard.summary) + shard.statusLine;
        WriteFileBytes(folder / layout::consoleLogName, log);
        for (int k = 0; k < 4; ++k) {
            // As in a real run, a footer needs both hits in the group and a run that did not break
            // off.
            bool footer = shard.status != 1 && !shard.records[k].empty();
            WriteFileBytes(folder / layout::HitFileName(k + 1),
                           HitFileHead() + shard.records[k] + (footer ? hitFileFooter : ""));
        }
        WriteFileBytes(folder / layout::statusName, std::to_string(shard.status) + "\n");
    }
}

// Returns the merged run's status, or -1 with the reason in error when the merge refuses.
int ShardFixture::Merge(std::string& error) const
{
    MergeOutcome outcome;
    return MergeShards(dir_.path(), outcome, error);
}

std::string ShardFixture::Read(const std::string& name) const
{
    return ReadFileBytes(dir_ / name);
}
