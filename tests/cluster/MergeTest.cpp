/*
 * Merges hand-made shard results and checks that the console log, the HitFiles and the status are
 * those of one run over the whole list. Each test fills FakeShard values, has ShardFixture write
 * them to a cluster folder, calls Merge and then reads the merged files back. A shard numbers its
 * hits from 1 and names its entries below /data, so the expected texts carry the running numbers
 * and the names of the whole list instead. The refusal test spoils the shards before Write or the
 * folder after it, and expects -1 with the earlier log kept.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cluster/ClusterLayout.h"
#include "tests/cli/SearchRunSupport.h"
#include "tests/cluster/ShardFixture.h"

namespace fs = std::filesystem;

namespace {

// A shard's log gives the size of the shard's own list. The merged log has one head, and its size
// must be that of the whole ListFile, hence the parameter.
std::string MergedHead(size_t listSize)
{
    return std::string(fakeHead) + "Size of input file with files for Brindlemoxing: " + std::to_string(listSize) +
           "\n" + fakePrompts;
}

// One LF goes after each line, and the strings are joined by length, so a NUL or CR inside a line
// stays in the expected bytes.
std::string Records(const std::vector<std::string>& lines)
{
    std::string records;
    for (const std::string& line : lines)
        records += line + "\n";
    return records;
}

// The whole ListFile of the fixture: every entry with CR LF.
size_t ListSize(const std::vector<FakeShard>& shards)
{
    // This must agree with the list that ShardFixture::Write builds, or the expected head names
    // another size. "a.lzma" and "b.lzma" give 6 + 2 + 6 + 2 = 16.
    size_t size = 0;
    for (const FakeShard& shard : shards) {
        for (const std::string& entry : shard.entries)
            size += entry.size() + 2;
    }
    return size;
}

TEST(Merge, HitNumbersRunOnAcrossShardsAndRecordsKeepEveryByte)
{
    // 999,999 hits in the first shard: the second shard's first hit is 1,000,000.
    std::vector<std::string> many(999999, "a hit");
    std::string manyRecords = Records(many);
    // The length 8 is needed for the second string: without it the literal would end at its NUL
    // and leave just "nul".
    const std::vector<std::string> odd = {std::string("carriage\r"), std::string("nul\0byte", 8),
                                          "high \x80\xfe\xff bytes"};
    std::vector<FakeShard> shards(2);
    shards[0].entries = {"one.lzma"};
    shards[0].walk = DecodeText(ShardEntryName("one.lzma")) + GroupText(1, many, 1, 999999);
    shards[0].records[0] = manyRecords;
    shards[1].entries = {"two.lzma", " three.lzma "};
    // The second shard counts 1 to 3 for itself. Its second entry adds no hits, so its total stays
    // 3 and the first number 4 is not used. After the merge these must read 1,000,000 to 1,000,002
    // and a total of 1,000,002 both times.
    shards[1].walk = DecodeText(ShardEntryName("two.lzma")) + GroupText(1, odd, 1, 3, true) +
                     DecodeText(ShardEntryName(" three.lzma ")) + GroupText(1, {}, 4, 3, true);
    shards[1].records[0] = Records(odd);
    ShardFixture fixture;
    fixture.Write(shards);

    std::string error;
    ASSERT_EQ(fixture.Merge(error), 0) << error;

    // The merged HitFile has one head and one footer around the records of both shards, although
    // each shard's file came with its own pair.
    EXPECT_EQ(fixture.Read(layout::HitFileName(1)), HitFileHead() + manyRecords + Records(odd) + hitFileFooter);
    std::string log = fixture.Read(layout::consoleLogName);
    // The blanks around " three.lzma " must survive the way back from the shard's name. The length
    // 21 covers the line with the NUL: 11 for the number, 1 blank, 8 bytes of text and the LF.
    std::string tail = DecodeText("two.lzma") +
                       "Doing SEARCH for Pattern1 at once and flushing hit-sentences ...\n"
                       "001,000,000 carriage\r\n" +
                       std::string("001,000,001 nul\0byte\n", 21) +
                       "001,000,002 high \x80\xfe\xff bytes\n"
                       "Found 1,000,002 case-sensitive and unexact matches(hits), so far.\n" +
                       DecodeText(" three.lzma ") +
                       "Doing SEARCH for Pattern1 at once and flushing hit-sentences ...\n"
                       "Found 1,000,002 case-sensitive and unexact matches(hits), so far.\n";
    // The log holds about a million echoed lines, so its start, the end of the first shard and the
    // tail are checked separately.
    std::string expectedStart = MergedHead(ListSize(shards)) + DecodeText("one.lzma");
    EXPECT_EQ(log.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(log.find("999,999 a hit\nFound 999,999 case-insensitive"), std::string::npos);
    // On failure only the last 2,000 bytes are printed, not the whole log.
    EXPECT_NE(log.find(tail + "\nTotal Rough Upload"), std::string::npos) << log.substr(log.size() - 2000);
    // 31 is the length of the closing line with its LF, so nothing may follow it.
    EXPECT_EQ(log.substr(log.size() - 31), "Brindlemox: Done successfully.\n");
}

// Whether a footer is due can't be settled from one shard: group 2 has no hits until the third
// shard, and the first two shards' files of that group have no footer.
TEST(Merge, FooterOnlyForGroupsWithHitsOverTheWholeRun)
{
    std::vector<FakeShard> shards(3);
    for (int s = 0; s < 3; ++s) {
        std::string entry = "f" + std::to_string(s) + ".lzma";
        shards[s].entries = {entry};
        bool last = s == 2;
        // Group 1 is scanned in all three shards without a hit. Group 2 gets its single hit in the
        // last one, where number and total are both 1.
        shards[s].walk =
            DecodeText(ShardEntryName(entry)) + GroupText(1, {}, 1, 0) +
            GroupText(2, last ? std::vector<std::string>{"late"} : std::vector<std::string>{}, 1, last ? 1 : 0);
        if (last)
            shards[s].records[1] = "late\n";
    }
    ShardFixture fixture;
    fixture.Write(shards);
    std::string error;
    ASSERT_EQ(fixture.Merge(error), 0) << error;

    // Group 1 was scanned in vain and group 3 was not scanned at all; both files end up as a head
    // alone.
    EXPECT_EQ(fixture.Read(layout::HitFileName(1)), HitFileHead());
    EXPECT_EQ(fixture.Read(layout::HitFileName(2)), HitFileHead() + "late\n" + hitFileFooter);
    EXPECT_EQ(fixture.Read(layout::HitFileName(3)), HitFileHead());
    std::string log = fixture.Read(layout::consoleLogName);
    // Shards without hits must not move the numbering: the late hit is still number 1.
    EXPECT_NE(log.find("000,000,001 late\nFound 1 case-insensitive"), std::string::npos);
}

TEST(Merge, NoHitsAnywhereGivesHeadsOnlyAndSummedSummary)
{
    std::vector<FakeShard> shards(2);
    shards[0].entries = {"a.lzma"};
    shards[0].walk = DecodeText(ShardEntryName("a.lzma")) + GroupText(1, {}, 1, 0);
    // The two summaries differ so that a sum can't be mistaken for either part: 1500 + 2500 gives
    // 4000 and 7 + 5 gives 12.
    shards[0].summary = SummaryText(1500, 7);
    shards[1].entries = {"b.lzma"};
    shards[1].walk = DecodeText(ShardEntryName("b.lzma")) + GroupText(1, {}, 1, 0);
    shards[1].summary = SummaryText(2500, 5);
    ShardFixture fixture;
    fixture.Write(shards);
    std::string error;
    ASSERT_EQ(fixture.Merge(error), 0) << error;

    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(fixture.Read(layout::HitFileName(k)), HitFileHead()) << k;
    std::string log = fixture.Read(layout::consoleLogName);
    std::string expected = MergedHead(ListSize(shards)) + DecodeText("a.lzma") + GroupText(1, {}, 1, 0) +
                           DecodeText("b.lzma") + GroupText(1, {}, 1, 0) + SummaryText(4000, 12);
    // Counts and ticks summed; each throughput is the shards' figures
    // weighted by their ticks, here the same figure in both.
    size_t time = expected.find("Total time: 1 seconds");
    // SummaryText writes 1 second whatever its arguments, so two shards add up to 2. The 21
    // characters replaced are the whole phrase, and the new one is just as long.
    expected.replace(time, 21, "Total time: 2 seconds");
    EXPECT_EQ(log, expected + "Brindlemox: Done successfully.\n");
}

// Status 1 means the run broke off. The merge takes everything up to and including that shard,
// returns 1 and doesn't ask for the shards behind it.
TEST(Merge, ShardEndingWithStatus1EndsTheRunThere)
{
    std::vector<FakeShard> shards(3);
    shards[0].entries = {"a.lzma"};
    shards[0].walk = DecodeText(ShardEntryName("a.lzma")) + GroupText(1, {"kept"}, 1, 1);
    shards[0].records[0] = "kept\n";
    shards[1].entries = {"b.lzma", "gone.lzma", "c.lzma"};
    // The text stops at the error, so "c.lzma" does not occur in it. The shard's hit number 1 and
    // total 1 must both become 2, after the one hit of the first shard, and the error line must
    // name the entry as the whole list does.
    shards[1].walk = DecodeText(ShardEntryName("b.lzma")) + GroupText(1, {"partial"}, 1, 1) +
                     "Brindlemox: Can't open " + ShardEntryName("gone.lzma") + " file.\n";
    shards[1].records[0] = "partial\n";
    shards[1].status = 1;
    shards[2].entries = {"d.lzma"};
    shards[2].status = -1;  // never needed: one run stops before it
    ShardFixture fixture;
    fixture.Write(shards);
    std::string error;
    ASSERT_EQ(fixture.Merge(error), 1) << error;

    // A run that breaks off writes no footer, so the one that ended the first shard's file has to
    // go as well.
    EXPECT_EQ(fixture.Read(layout::HitFileName(1)), HitFileHead() + "kept\npartial\n");
    // There is no summary and no closing line here: the error is the last text of the log.
    EXPECT_EQ(fixture.Read(layout::consoleLogName),
              MergedHead(ListSize(shards)) + DecodeText("a.lzma") + GroupText(1, {"kept"}, 1, 1) +
                  DecodeText("b.lzma") + GroupText(1, {"partial"}, 2, 2) + "Brindlemox: Can't open gone.lzma file.\n");
}

// Here the log breaks off inside the decode text, before any result line. The merge must still
// turn the entry's name back and keep the blank line and the error after it.
TEST(Merge, StreamThatCannotBeOpenedKeepsTheExitErrorText)
{
    std::vector<FakeShard> shards(2);
    shards[0].entries = {"a.lzma"};
    shards[0].walk = DecodeText(ShardEntryName("a.lzma"));
    shards[1].entries = {"b.lzma"};
    shards[1].walk = "Processing " + ShardEntryName("b.lzma") +
                     " ...\nDoing DECODE from HDD to RAM ...\n\nError: Can not open input file\n";
    shards[1].status = 1;
    ShardFixture fixture;
    fixture.Write(shards);
    std::string error;
    ASSERT_EQ(fixture.Merge(error), 1) << error;
    EXPECT_EQ(fixture.Read(layout::consoleLogName),
              MergedHead(ListSize(shards)) + DecodeText("a.lzma") +
                  "Processing b.lzma ...\nDoing DECODE from HDD to RAM ...\n\nError: Can not open input file\n");
}

// Unlike status 1, status 13 does not end the run: the shards after it still count, but the merged
// status and closing line are those of the failed shard.
TEST(Merge, ShardWithStatus13GivesTheRunStatus13)
{
    std::vector<FakeShard> shards(3);
    for (int s = 0; s < 3; ++s) {
        std::string entry = "f" + std::to_string(s) + ".lzma";
        shards[s].entries = {entry};
        shards[s].walk = DecodeText(ShardEntryName(entry));
    }
    shards[1].status = 13;
    shards[1].statusLine = "Brindlemox: Done unsuccessfully(with decompress errors)?!\n";
    ShardFixture fixture;
    fixture.Write(shards);
    std::string error;
    ASSERT_EQ(fixture.Merge(error), 13) << error;
    std::string log = fixture.Read(layout::consoleLogName);
    // Three shards of 10 ticks each give 30 clocks, which shows that the third shard was taken in.
    // The comparison runs to the end of the log, so the closing line must be the unsuccessful one.
    EXPECT_EQ(log.substr(log.rfind("Total KarpRabinVont(whole chunks, not lines) time")),
              "Total KarpRabinVont(whole chunks, not lines) time: 30 clocks\n"
              "Total KarpRabinVont(whole chunks, not lines) performance: 4KB/clock\n"
              "Brindlemox: Done unsuccessfully(with decompress errors)?!\n");
}

// The key press leaves status 0, so the line in the console text is the only sign that the run
// ended in the second shard. The third shard has full results here, and none of them may appear.
TEST(Merge, ShardStoppedByEscEndsTheRunWithTheSummary)
{
    std::vector<FakeShard> shards(3);
    for (int s = 0; s < 3; ++s) {
        std::string entry = "f" + std::to_string(s) + ".lzma";
        shards[s].entries = {entry, "g" + entry};
        shards[s].walk = DecodeText(ShardEntryName(entry)) + GroupText(1, {"hit " + entry}, 1, 1);
        shards[s].records[0] = "hit " + entry + "\n";
    }
    shards[1].walk += "'Esc' was pressed, so skip the rest files and quit!\n";
    ShardFixture fixture;
    fixture.Write(shards);
    std::string error;
    ASSERT_EQ(fixture.Merge(error), 0) << error;

    // Stopping this way still ends the run in order, so the footer is written, unlike after status
    // 1.
    EXPECT_EQ(fixture.Read(layout::HitFileName(1)), HitFileHead() + "hit f0.lzma\nhit f1.lzma\n" + hitFileFooter);
    std::string expected = MergedHead(ListSize(shards)) + DecodeText("f0.lzma") + GroupText(1, {"hit f0.lzma"}, 1, 1) +
                           DecodeText("f1.lzma") + GroupText(1, {"hit f1.lzma"}, 2, 2) +
                           "'Esc' was pressed, so skip the rest files and quit!\n";
    std::string log = fixture.Read(layout::consoleLogName);
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    // Two shards at the default count of 1000 make 2,000. A total of 3,000 would mean that the
    // third shard was added.
    EXPECT_NE(log.find("Total Lines encountered: 2,000 \n"), std::string::npos);
    EXPECT_EQ(log.find("f2.lzma"), std::string::npos);
}

// Every refusal leaves the folder as it was: earlier merged results stay.
struct RefusalCase {
    const char* name;
    // Changes the shards before they are written. It is called without a null check, so rows that
    // spoil only the folder pass NoSpoil.
    void (*spoil)(std::vector<FakeShard>&);
    // May stand anywhere in the error, while shardNamed must be its very start.
    const char* message;
    void (*spoilFolder)(const fs::path& dir) = nullptr;  // after the fixture is written
    const char* shardNamed = nullptr;  // the shard the message must name
};

void NoSpoil(std::vector<FakeShard>&) {}

// Shard 1 ran over a list edited to name another file: its log and HitFiles
// are those of that file.
void EditFirstShardList(const fs::path& dir)
{
    // The helpers here pass 2 as the number of shards, which holds because the refusal test writes
    // two.
    fs::path folder = layout::ShardFolder(dir, 1, 2);
    WriteFileBytes(folder / layout::shardListName, ShardEntryName("f7.lzma") + "\n");
    std::string log = ReadFileBytes(folder / layout::consoleLogName);
    size_t at = log.find(ShardEntryName("f0.lzma"));
    // Both names have the same length, so the list size stated in the log stays right. List and
    // log agree with each other, and only the whole ListFile shows the change.
    log.replace(at, ShardEntryName("f0.lzma").size(), ShardEntryName("f7.lzma"));
    WriteFileBytes(folder / layout::consoleLogName, log);
}

void SwapShards(const fs::path& dir)
{
    // The detour over a third name is needed because a folder can't be renamed onto one that has
    // files in it. Afterwards each folder is complete in itself but stands in the other's place.
    fs::path first = layout::ShardFolder(dir, 1, 2), second = layout::ShardFolder(dir, 2, 2);
    fs::rename(first, dir / "moved");
    fs::rename(second, first);
    fs::rename(dir / "moved", second);
}

// The list was split from /data, but its relative entry reads the same in the shard.
void LeaveEntryRelative(const fs::path& dir)
{
    // The log is left as it was and goes on naming /data/f1.lzma.
    WriteFileBytes(layout::ShardFolder(dir, 2, 2) / layout::shardListName, "f1.lzma\n");
}

// A manifest written before the split recorded its start folder.
void DropStartFolder(const fs::path& dir)
{
    std::string manifest = ReadFileBytes(dir / layout::manifestName);
    // The start folder is the last line of the manifest, so the cut leaves the shard count and the
    // list size whole.
    WriteFileBytes(dir / layout::manifestName, manifest.substr(0, manifest.find("start-folder ")));
}

// A byte of a shard's HitFile head changed, as a damaged disk or an editor would.
void DamageHead(const fs::path& dir, unsigned shard, int k)
{
    fs::path file = layout::ShardFolder(dir, shard, 2) / layout::HitFileName(k);
    std::string bytes = ReadFileBytes(file);
    // Flipping one bit always changes the byte and keeps the file's length, so the damage shows
    // only in the content of the head.
    bytes[20] ^= 0x20;
    WriteFileBytes(file, bytes);
}

// Shard 1's HitFile replaced by a link to a file of another kind, whose
// first line ends in LF as a head does.
void LinkFirstHitFileElsewhere(const fs::path& dir)
{
    WriteFileBytes(dir / "shadow", "root:*:19000:0:99999:7:::\ndaemon:*:19000:0:99999:7:::\n");
    fs::path file = layout::ShardFolder(dir, 1, 2) / layout::HitFileName(1);
    // The HitFile has to go first, since a link can't be created where a file exists.
    fs::remove(file);
    fs::create_symlink(dir / "shadow", file);
}

// Rows without a shard name check the message alone. "hit numbers that skip" starts a shard's only
// hit at 2 instead of 1, and "log without summary" cuts the closing line short.
const RefusalCase refusalCases[] = {
    {"first shard's head damaged", NoSpoil, "does not start with a HitFile's head",
     [](const fs::path& dir) { DamageHead(dir, 1, 1); }, "shard 1 ("},
    {"second shard's head damaged", NoSpoil, "does not start with a HitFile's head",
     [](const fs::path& dir) { DamageHead(dir, 2, 1); }, "shard 2 ("},
    {"first shard's HitFile a link to another file", NoSpoil, "does not start with a HitFile's head",
     LinkFirstHitFileElsewhere, "shard 1 ("},
    {"the earliest shard named, whatever its group", NoSpoil, "pattern3.html does not start with a HitFile's head",
     [](const fs::path& dir) {
         // The damage is in shard 2's first group and shard 1's third. A check going group by
         // group would meet shard 2 first; the error must name shard 1.
         DamageHead(dir, 2, 1);
         DamageHead(dir, 1, 3);
     },
     "shard 1 ("},
    {"missing shard", [](std::vector<FakeShard>& s) { s[1].status = -1; }, "shard 2 has no results"},
    {"killed shard", [](std::vector<FakeShard>& s) { s[0].status = 137; }, "shard 1 ended with status 137"},
    {"log without summary", [](std::vector<FakeShard>& s) { s[1].statusLine = "Brindlemox: Do"; }, "shard 2"},
    {"hit numbers that skip",
     [](std::vector<FakeShard>& s) { s[0].walk = DecodeText(ShardEntryName("f0.lzma")) + GroupText(1, {"x"}, 2, 1); },
     "hit numbers do not run on"},
    {"entry out of order", [](std::vector<FakeShard>& s) { s[0].walk = DecodeText(ShardEntryName("other.lzma")); },
     "out of its list's order"},
    {"shard list edited", NoSpoil,
     "its list is not its part of the list: its entry 1 names /data/f7.lzma where the split gave /data/f0.lzma",
     EditFirstShardList, "shard 1 ("},
    {"shard folders swapped", NoSpoil,
     "its list is not its part of the list: its entry 1 names /data/f1.lzma where the split gave /data/f0.lzma",
     SwapShards, "shard 1 ("},
    {"entry not made absolute", NoSpoil,
     "its list is not its part of the list: its entry 1 names f1.lzma where the split gave /data/f1.lzma",
     LeaveEntryRelative, "shard 2 ("},
    {"manifest of an older split", NoSpoil, "names no start folder (an older split): split the list again",
     DropStartFolder},
};

TEST(Merge, RefusesIncompleteShardResultsAndWritesNothing)
{
    for (const RefusalCase& c : refusalCases) {
        SCOPED_TRACE(c.name);
        std::vector<FakeShard> shards(2);
        for (int s = 0; s < 2; ++s) {
            const std::string entry = s == 0 ? "f0.lzma" : "f1.lzma";
            shards[s].entries = {entry};
            shards[s].walk = DecodeText(ShardEntryName(entry));
        }
        c.spoil(shards);
        ShardFixture fixture;
        fixture.Write(shards);
        if (c.spoilFolder)
            c.spoilFolder(fixture.dir().path());
        // Write puts no log in the cluster folder itself, so this one stands for an earlier merge
        // and shows whether a refusal touches it.
        WriteFileBytes(fixture.dir() / layout::consoleLogName, "earlier result");
        std::string error;
        // -1 is kept apart from the statuses a merged run can give, such as 0, 1 and 13 above.
        EXPECT_EQ(fixture.Merge(error), -1);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        if (c.shardNamed) {
            EXPECT_EQ(error.rfind(c.shardNamed, 0), 0u) << error;
        }
        EXPECT_NE(error.find("nothing was written"), std::string::npos) << error;
        EXPECT_EQ(fixture.Read(layout::consoleLogName), "earlier result");
        // Write puts HitFiles in the shard folders only, so one found here could come only from
        // the merge.
        for (int k = 1; k <= 4; ++k)
            EXPECT_FALSE(fs::exists(fixture.dir() / layout::HitFileName(k)));
        EXPECT_FALSE(fs::exists(fixture.dir() / ".merging"));
    }
}

}  // namespace
