// The manifest as split writes it, and what a damaged one gives: the merge
// and the report read it alike, and a count they cannot trust must never
// become a count of shards to look for.
#include <gtest/gtest.h>

#include <filesystem>

#include "cluster/ClusterLayout.h"
#include "tests/cli/SearchRunSupport.h"

namespace fs = std::filesystem;

namespace {

// A null error picks the reading branch of the test and the last three fields are then compared.
// Rows with an error stop after it, since their figures are not looked at.
struct ManifestCase {
    const char* name;
    std::string text;
    const char* error;  // nullptr: read, giving the figures below
    unsigned shards = 0;
    uint64_t listSize = 0;
    const char* startFolder = "";
};

// Limits stand in pairs where they matter: 1000000 shards are read and 1000001 refused, and list
// size 18446744073709551615 is read where one more is refused. 4294967297 is 2^32 + 1, so a count
// cut to 32 bits would pass as 1. For "/a\nb\n" only the last LF ends the start folder; the one
// inside belongs to its name.
const ManifestCase manifestCases[] = {
    {"as split writes it", "shards 3\nlist-size 20\nstart-folder /data\n", nullptr, 3, 20, "/data"},
    {"the most shards", "shards 1000000\nlist-size 0\nstart-folder /d\n", nullptr, 1000000, 0, "/d"},
    {"a start folder with an LF", "shards 1\nlist-size 18446744073709551615\nstart-folder /a\nb\n", nullptr, 1,
     UINT64_MAX, "/a\nb"},
    {"a negative count", "shards -1\nlist-size 20\nstart-folder /data\n", "is damaged"},
    {"a count that wraps to 1 in 32 bits", "shards 4294967297\nlist-size 20\nstart-folder /data\n", "is damaged"},
    {"a count beyond 64 bits", "shards 99999999999999999999999\nlist-size 20\nstart-folder /data\n", "is damaged"},
    {"more shards than split makes", "shards 1000001\nlist-size 20\nstart-folder /data\n", "is damaged"},
    {"no shards", "shards 0\nlist-size 20\nstart-folder /data\n", "is damaged"},
    {"a plus sign", "shards +3\nlist-size 20\nstart-folder /data\n", "is damaged"},
    {"a blank before the count", "shards  3\nlist-size 20\nstart-folder /data\n", "is damaged"},
    {"a negative list size", "shards 3\nlist-size -1\nstart-folder /data\n", "is damaged"},
    {"a list size beyond 64 bits", "shards 3\nlist-size 18446744073709551616\nstart-folder /data\n", "is damaged"},
    {"a start folder without its LF", "shards 3\nlist-size 20\nstart-folder /data", "is damaged"},
    {"an empty start folder", "shards 3\nlist-size 20\nstart-folder \n", "is damaged"},
    {"an empty file", "", "is damaged"},
    {"an older split", "shards 3\nlist-size 20\n", "names no start folder (an older split)"},
};

// Each row gets a fresh folder, so no manifest of an earlier row can be read by mistake.
TEST(Manifest, ReadsWhatSplitWritesAndCallsEverythingElseDamaged)
{
    for (const ManifestCase& c : manifestCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir / layout::manifestName, c.text);
        ClusterManifest manifest;
        std::string error;
        bool read = ReadManifest(dir.path(), manifest, error);
        if (!c.error) {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(manifest.shardCount, c.shards);
            EXPECT_EQ(manifest.listSize, c.listSize);
            EXPECT_EQ(manifest.startFolder, c.startFolder);
            continue;
        }
        EXPECT_FALSE(read);
        // The whole message is compared, path first. Damage ends it at "is damaged", while the row
        // with no start folder must also say ": split the list again".
        EXPECT_EQ(error, (dir / layout::manifestName).string() + " " + c.error +
                             (std::string(c.error) == "is damaged" ? "" : ": split the list again"));
    }
    // A folder with no manifest at all is told apart from one whose manifest is empty: the latter
    // is a row above and counts as damaged.
    TempDir empty;
    ClusterManifest manifest;
    std::string error;
    EXPECT_FALSE(ReadManifest(empty.path(), manifest, error));
    EXPECT_NE(error.find("not a folder made by `brindlemox-cluster split`"), std::string::npos) << error;
}

// A report of a cluster folder whose manifest says "shards -1" warns that
// the manifest is damaged and counts no shards.
TEST(Manifest, ReportCallsANegativeShardCountDamaged)
{
    const char manifestAnswers[] = "*\n*take*\n\n\n";
    SearchRunFolder folder;
    folder.AddLzma("one.lzma", "to take a walk\nnothing here\n");
    folder.WriteList("one.lzma\n");
    // A real run supplies the console log and the HitFiles, so the shard count is the one thing
    // wrong in the folder built below.
    ProcessResult one = folder.Run(manifestAnswers);
    ASSERT_EQ(one.exitStatus, 0) << one.out;
    fs::path dir = folder.dir() / "cluster";
    fs::create_directory(dir);
    WriteFileBytes(dir / layout::consoleLogName, one.out);
    WriteFileBytes(dir / layout::answersName, manifestAnswers);
    for (int k = 1; k <= 4; ++k)
        WriteFileBytes(dir / layout::HitFileName(k), folder.HitFile(k));
    WriteFileBytes(dir / layout::originalListName, "one.lzma\n");
    // The list size is right, 8 characters of "one.lzma" and its LF, which leaves "-1" as the only
    // cause of the warning.
    WriteFileBytes(dir / layout::manifestName,
                   "shards -1\nlist-size 9\nstart-folder " + folder.dir().path().string() + "\n");

    ProcessResult report =
        RunProcess(BRINDLEMOX_REPORT_BINARY, {dir.string(), "-o", "report"}, "", folder.dir().path());
    // The warning must reach both the error output and the page.
    EXPECT_NE(report.err.find((dir / layout::manifestName).string() + " is damaged"), std::string::npos) << report.err;
    std::string index = ReadFileBytes(folder.dir() / "report/index.html");
    EXPECT_NE(index.find("cluster.manifest is damaged"), std::string::npos) << index;
    // 4294967295 is what -1 becomes in an unsigned 32-bit count.
    EXPECT_EQ(index.find("4294967295"), std::string::npos);
}

}  // namespace
