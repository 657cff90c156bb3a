// HitFiles when a run does not end well: a signal in the middle of the hits,
// a HitFile that refuses a write (more in HitFileRefusedWriteTest), a
// symbolic link planted under a HitFile's name. A HitFile then holds its
// head and whole records, never a cut one, and a failure never ends with
// "Done successfully".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Pty.h"

namespace {

namespace fs = std::filesystem;

// Every line a hit of group 1, some of group 2: megabytes of records.
const std::string manyHitsAnswers = "\n*\n\n*fox*\n\n\n";
const int listedTimes = 6;

std::string Records(const std::string& hitFile)
{
    std::string body = hitFile.substr(HitFileHead().size());
    const std::string footer = hitFileFooter;
    if (body.size() >= footer.size() && body.compare(body.size() - footer.size(), footer.size(), footer) == 0)
        body.resize(body.size() - footer.size());
    return body;
}

size_t CountLines(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// The head, then whole records that begin the complete run's records.
void ExpectHeadAndWholeRecords(const std::string& hitFile, const std::string& completeRecords, int k)
{
    SCOPED_TRACE("HitFile " + std::to_string(k));
    ASSERT_GE(hitFile.size(), HitFileHead().size());
    ASSERT_EQ(hitFile.substr(0, HitFileHead().size()), HitFileHead());
    std::string records = hitFile.substr(HitFileHead().size());
    ASSERT_LE(records.size(), completeRecords.size());
    EXPECT_TRUE(completeRecords.compare(0, records.size(), records) == 0)
        << "the records are not the run's first records";
    if (!records.empty()) {
        EXPECT_EQ(records.back(), '\n') << "a record is cut";
    }
}

// One folder with a run of many hits and the HitFiles of that run when it
// goes to its end, made once for all the cases.
class ManyHits : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new SearchRunFolder;
        // xz's fastest level: the container is made in a fraction of our encoder's time.
        folder->AddFile("big", SampleText(2 << 20, 5));
        ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-1", "big"}, "", folder->dir().path());
        ASSERT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
        std::string list;
        for (int i = 0; i < listedTimes; ++i)
            list += "big.lzma\n";
        folder->WriteList(list);
        ProcessResult complete = folder->Run(manyHitsAnswers);
        ASSERT_EQ(complete.exitStatus, 0);
        for (int k = 0; k < 4; ++k)
            completeRecords[k] = Records(folder->HitFile(k + 1));
        ASSERT_GT(completeRecords[0].size(), size_t(8) << 20);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override
    {
        if (!folder || completeRecords[0].empty())
            GTEST_SKIP() << "the complete run failed";
    }

    static SearchRunFolder* folder;
    static std::string completeRecords[4];
};

SearchRunFolder* ManyHits::folder = nullptr;
std::string ManyHits::completeRecords[4];

std::string HitNumber(uint64_t number)
{
    char text[48];
    snprintf(text, sizeof text, "%03lu,%03lu,%03lu ", (unsigned long)(number / 1000000),
             (unsigned long)(number / 1000 % 1000), (unsigned long)(number % 1000));
    return text;
}

TEST_F(ManyHits, ASignalLeavesEveryHitFileWithItsHeadAndWholeRecords)
{
    const struct {
        int signalNumber;
        uint64_t afterHit;  // 0: as the first file is processed, before any hit
    } cases[] = {
        {SIGINT, 0}, {SIGINT, 1}, {SIGTERM, 20000}, {SIGHUP, 70000}, {SIGPIPE, 120000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signalNumber)) + " after hit " + std::to_string(c.afterHit));
        PtySession run;
        ASSERT_TRUE(run.StartBrindlemox({"list.lst"}, folder->dir().path(), [] {
            for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
                signal(signalNumber, SIG_DFL);
        }));
        ASSERT_TRUE(run.WaitForText("Input Master-pattern(hit only 'Enter' to skip): "));
        ASSERT_TRUE(run.Send(manyHitsAnswers));
        if (c.afterHit == 0)
            ASSERT_TRUE(run.WaitForText("Processing big.lzma ...", 20000));
        else
            ASSERT_TRUE(run.WaitForText(HitNumber(c.afterHit), 30000));
        ASSERT_TRUE(run.SendSignal(c.signalNumber));
        ASSERT_TRUE(run.WaitForExit(30000));
        ASSERT_TRUE(run.KilledBy(c.signalNumber)) << run.ExitStatus();

        size_t recordsKept = 0;
        for (int k = 0; k < 4; ++k) {
            std::string hitFile = folder->HitFile(k + 1);
            ExpectHeadAndWholeRecords(hitFile, completeRecords[k], k + 1);
            recordsKept += CountLines(hitFile) - CountLines(HitFileHead());
        }
        // Every hit echoed before the signal is in its HitFile (the last one
        // may have been echoed just before its record was added).
        EXPECT_GE(recordsKept + 1, c.afterHit);
    }
}

const std::string refusedHitFile1 = "Brindlemox: Can't write Brindlemox.hits.pattern1.html file.";

TEST_F(ManyHits, AFileSizeLimitStopsTheRunAfterTheFileWithTheRefusedWrite)
{
    for (int processors : {1, 0}) {
        SCOPED_TRACE(processors == 1 ? "one processor" : "all processors");
        ProcessResult run = folder->Run(manyHitsAnswers, {"list.lst"}, processors, {{RLIMIT_FSIZE, 256 << 10}});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(SplitLines(run.out).back(), refusedHitFile1);
        EXPECT_EQ(run.out.find("Done successfully"), std::string::npos);
        // Stopped after the first file, whose hits pass the limit.
        ASSERT_NE(run.out.find("Processing big.lzma ..."), std::string::npos);
        EXPECT_EQ(run.out.find("Processing", run.out.find("Processing big.lzma ...") + 1), std::string::npos);
        // Every record that fits the limit, from a write of a megabyte that did not.
        const size_t limit = 256 << 10;
        size_t kept = completeRecords[0].rfind('\n', limit - HitFileHead().size() - 1) + 1;
        EXPECT_TRUE(folder->HitFile(1) == HitFileHead() + completeRecords[0].substr(0, kept))
            << folder->HitFile(1).size() << " bytes";
        for (int k = 1; k < 4; ++k)
            ExpectHeadAndWholeRecords(folder->HitFile(k + 1), completeRecords[k], k + 1);
    }
}

TEST(HitFileWriteRefused, AHeadThatCannotBeWrittenIsAFileThatCannotBeCreated)
{
    SearchRunFolder folder;
    folder.WriteList("");
    fs::create_symlink("/dev/full", folder.dir() / "Brindlemox.hits.pattern2.html");
    ProcessResult run = folder.Run("\n*\n\n\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(SplitLines(run.out).back(), "Brindlemox: Can't open Brindlemox.hits.pattern2.html file.");
    EXPECT_EQ(folder.HitFile(1), HitFileHead());
}

// A symbolic link under a HitFile's name, in a folder that everyone may
// write to or not.
struct PlantedLinkCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;  // 0: root, the user running the test
    uid_t linkOwner;
    bool refused;
};

void PrintTo(const PlantedLinkCase& c, std::ostream* out)
{
    *out << c.name;
}

const uid_t otherUser = 65534;

class PlantedLink : public testing::TestWithParam<PlantedLinkCase> {};

TEST_P(PlantedLink, IsRefusedOnlyWhenTheSharedFolderRuleSaysSo)
{
    const PlantedLinkCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "links of other users need root";
    TempDir shared, elsewhere;
    const fs::path target = elsewhere / "precious";
    WriteFileBytes(target, "precious");
    WriteFileBytes(shared / "list.lst", "");
    const fs::path link = shared / "Brindlemox.hits.pattern2.html";
    fs::create_symlink(target, link);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(chown(shared.path().c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(shared.path().c_str(), c.folderMode), 0);

    ProcessResult run = RunBrindlemox({"list.lst"}, "\n", shared.path());
    if (c.refused) {
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(SplitLines(run.out).back(), "Brindlemox: Can't open Brindlemox.hits.pattern2.html file.");
        EXPECT_EQ(ReadFileBytes(target), "precious");
        EXPECT_EQ(ReadFileBytes(shared / "Brindlemox.hits.pattern1.html"), HitFileHead());
        EXPECT_FALSE(fs::exists(shared / "Brindlemox.hits.pattern3.html"));
    } else {
        EXPECT_EQ(run.exitStatus, 0) << run.out;
        EXPECT_EQ(ReadFileBytes(target), HitFileHead());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PlantedLink,
    testing::Values(PlantedLinkCase{"OtherUsersLinkInStickySharedFolder", 01777, 0, otherUser, true},
                    PlantedLinkCase{"OwnLinkInStickySharedFolder", 01777, 0, 0, false},
                    PlantedLinkCase{"FolderOwnersLinkInStickySharedFolder", 01777, otherUser, otherUser, false},
                    PlantedLinkCase{"OtherUsersLinkInSharedFolderWithoutStickyBit", 0777, 0, otherUser, false},
                    PlantedLinkCase{"OtherUsersLinkInStickyPrivateFolder", 01755, 0, otherUser, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
