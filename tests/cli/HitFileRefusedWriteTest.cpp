// A HitFile that refuses a write (a file-size limit, a full medium) keeps
// every whole record that fits: it holds the head and the longest run of the
// complete run's first records that the file can take, and the run ends
// right after the listed file in which the refusal came, with the message
// and status 1, on one processor as on all.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "tests/cli/SearchRunSupport.h"

namespace {

namespace fs = std::filesystem;

// Group 1 takes every line, group 2 some of them.
const std::string twoGroups = "\n*\n\n*fox*\n\n\n";
const std::string oneGroup = "\n*\n\n\n";

const int distinctFiles = 30;
const int listedEntries = 300;

// Built by appending: GCC 12 warns falsely on "text" + std::to_string(k) + "text".
std::string Numbered(const char* before, size_t number, const char* after)
{
    std::string text = before;
    text += std::to_string(number);
    text += after;
    return text;
}

std::string HitFileName(int k)
{
    return Numbered("Brindlemox.hits.pattern", size_t(k), ".html");
}

// Each listed entry's hit records per group, read from a run's console: the
// echoes between a group's "Doing SEARCH" line and its "Found" line.
using EntryRecords = std::array<std::vector<std::string>, 4>;

bool IsHitEcho(const std::string& line)
{
    static const char shape[] = "ddd,ddd,ddd ";
    if (line.size() < sizeof shape - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof shape; ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == 'd' ? !digit : line[i] != shape[i])
            return false;
    }
    return true;
}

// The first entry's line follows the last prompt on its line.
bool StartsEntry(const std::string& line)
{
    return line.rfind("Processing ", 0) == 0 || line.find("skip): Processing ") != std::string::npos;
}

std::vector<EntryRecords> RecordsPerEntry(const std::string& out)
{
    std::vector<EntryRecords> entries;
    int group = -1;
    for (const std::string& line : LinesFrom(out, "Allocated memory for DEcoded file in MB: ")) {
        if (group >= 0 && IsHitEcho(line)) {
            entries.back()[size_t(group)].push_back(line.substr(12) + "\n");
        } else if (StartsEntry(line)) {
            entries.emplace_back();
            group = -1;
        } else if (!entries.empty() && line.rfind("Doing SEARCH for Pattern", 0) == 0) {
            group = line[24] - '1';
        } else if (line.rfind("Found ", 0) == 0) {
            group = -1;
        }
    }
    return entries;
}

// What a run whose HitFiles each take at most capacity[k] bytes leaves.
struct ExpectedRun {
    size_t lastEntry = 0;  // the entry after which the run stops
    int refused = -1;  // the group whose HitFile the message names
    std::string hitFiles[4];
    size_t recordsKept[4] = {};
};

ExpectedRun Expect(const std::vector<EntryRecords>& entries, const size_t capacity[4])
{
    ExpectedRun expected;
    size_t size[4];
    bool full[4] = {};
    for (int k = 0; k < 4; ++k) {
        expected.hitFiles[k] = HitFileHead();
        size[k] = HitFileHead().size();
    }
    for (size_t e = 0; e < entries.size() && expected.refused < 0; ++e) {
        expected.lastEntry = e;
        for (int k = 0; k < 4; ++k) {
            for (const std::string& record : entries[e][size_t(k)]) {
                full[k] = full[k] || size[k] + record.size() > capacity[k];
                if (full[k])
                    continue;
                expected.hitFiles[k] += record;
                size[k] += record.size();
                ++expected.recordsKept[k];
            }
            if (full[k] && expected.refused < 0)
                expected.refused = k;
        }
    }
    return expected;
}

size_t CountRecords(const std::vector<EntryRecords>& entries, int k)
{
    size_t count = 0;
    for (const EntryRecords& entry : entries)
        count += entry[size_t(k)].size();
    return count;
}

// Thirty small files listed ten times each, and the complete runs over them.
class ManyFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new SearchRunFolder;
        std::string list;
        for (int i = 0; i < distinctFiles; ++i) {
            std::string name = Numbered("f", size_t(i), "");
            folder->AddFile(name, SampleText(12000, unsigned(i) + 40));
            // xz's fastest level: the containers are made in a fraction of our encoder's time.
            ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-1", name}, "", folder->dir().path());
            ASSERT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
        }
        for (int e = 0; e < listedEntries; ++e)
            list += Numbered("f", size_t(e % distinctFiles), ".lzma\n");
        folder->WriteList(list);
        for (const std::string* answers : {&twoGroups, &oneGroup}) {
            ProcessResult complete = folder->Run(*answers);
            ASSERT_EQ(complete.exitStatus, 0) << complete.out;
            (answers == &twoGroups ? completeTwo : completeOne) = new ProcessResult(complete);
        }
        completeOneHitFile = new std::string(folder->HitFile(1));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        delete completeTwo;
        delete completeOne;
        delete completeOneHitFile;
    }
    void SetUp() override
    {
        if (!completeOne)
            GTEST_SKIP() << "the complete runs failed";
    }

    // The run is that of `complete` up to the end of the expected last
    // entry, and then the message; its HitFiles are the expected ones.
    static void ExpectStoppedRun(const ProcessResult& run, const ProcessResult& complete, const ExpectedRun& expected,
                                 const fs::path& hitFileFolder)
    {
        const std::vector<EntryRecords> entries = RecordsPerEntry(complete.out);
        ASSERT_GE(expected.refused, 0);
        ASSERT_LT(expected.lastEntry + 1, entries.size()) << "the HitFiles take every record";
        EXPECT_EQ(run.exitStatus, 1);
        std::vector<std::string> completeLines = UntimedRunLines(complete.out), lines = UntimedRunLines(run.out);
        size_t processed = 0, cut = 0;
        while (cut < completeLines.size() &&
               !(StartsEntry(completeLines[cut]) && processed++ == expected.lastEntry + 1))
            ++cut;
        completeLines.resize(cut);
        completeLines.push_back("Brindlemox: Can't write " + HitFileName(expected.refused + 1) + " file.");
        EXPECT_TRUE(lines == completeLines)
            << "stopped after " << RecordsPerEntry(run.out).size() << " entries, expected " << expected.lastEntry + 1
            << "; last line: " << (lines.empty() ? "" : lines.back());
        for (int k = 0; k < 4; ++k) {
            std::string hitFile = ReadFileBytes(hitFileFolder / HitFileName(k + 1));
            EXPECT_TRUE(hitFile == expected.hitFiles[k])
                << "HitFile " << k + 1 << ": " << hitFile.size() << " bytes, expected " << expected.hitFiles[k].size()
                << " (" << expected.recordsKept[k] << " of " << CountRecords(entries, k) << " records)";
        }
    }

    static SearchRunFolder* folder;
    static ProcessResult* completeTwo;
    static ProcessResult* completeOne;
    static std::string* completeOneHitFile;
};

SearchRunFolder* ManyFiles::folder = nullptr;
ProcessResult* ManyFiles::completeTwo = nullptr;
ProcessResult* ManyFiles::completeOne = nullptr;
std::string* ManyFiles::completeOneHitFile = nullptr;

TEST_F(ManyFiles, AFileSizeLimitKeepsEveryRecordThatFitsAndStopsAfterThatFile)
{
    const struct {
        rlim_t limit;
        int processors;  // 0: all
    } cases[] = {
        {200 << 10, 1}, {200 << 10, 0}, {500 << 10, 1}, {500 << 10, 0}, {2 << 20, 1}, {2 << 20, 0},
    };
    const std::vector<EntryRecords> entries = RecordsPerEntry(completeTwo->out);
    ASSERT_EQ(entries.size(), size_t(listedEntries));
    for (const auto& c : cases) {
        SCOPED_TRACE(
            Numbered("", size_t(c.limit >> 10), c.processors ? " KiB, one processor" : " KiB, all processors"));
        const size_t capacity[4] = {c.limit, c.limit, c.limit, c.limit};
        ExpectedRun expected = Expect(entries, capacity);
        ProcessResult run = folder->Run(twoGroups, {"list.lst"}, c.processors, {{RLIMIT_FSIZE, c.limit}});
        ExpectStoppedRun(run, *completeTwo, expected, folder->dir().path());
    }
}

TEST_F(ManyFiles, AFullMediumKeepsEveryRecordThatFitsAndStopsAfterThatFile)
{
    TempDir mountPoint, lists;
    if (mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << strerror(errno);
    struct Unmount {
        const fs::path& at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint.path()};
    // The medium holds only the HitFiles: the list names the files where they are.
    std::string list;
    for (int e = 0; e < listedEntries; ++e)
        list += (folder->dir() / Numbered("f", size_t(e % distinctFiles), ".lzma")).string() + "\n";
    WriteFileBytes(lists / "list.lst", list);
    const std::string listFile = (lists / "list.lst").string();
    ProcessResult complete = RunBrindlemox({listFile}, oneGroup, lists.path());
    ASSERT_EQ(complete.exitStatus, 0);
    struct statvfs medium;
    ASSERT_EQ(statvfs(mountPoint.path().c_str(), &medium), 0);
    // HitFiles 2 to 4 keep their heads, a block each; HitFile 1 may have the rest.
    const size_t capacity[4] = {size_t(medium.f_bavail - 3) * medium.f_bsize, 0, 0, 0};
    ExpectedRun expected = Expect(RecordsPerEntry(complete.out), capacity);

    for (int processors : {1, 0}) {
        SCOPED_TRACE(processors ? "one processor" : "all processors");
        ProcessResult run = RunBrindlemox({listFile}, oneGroup, mountPoint.path(), processors);
        ExpectStoppedRun(run, complete, expected, mountPoint.path());
    }
}

TEST_F(ManyFiles, ARefusalAtTheFootersKeepsTheRecordsAndEndsWithTheMessage)
{
    // Room for every record but not for the footer after them.
    const std::vector<EntryRecords> entries = RecordsPerEntry(completeOne->out);
    const std::string& complete = *completeOneHitFile;
    ASSERT_EQ(complete.substr(complete.size() - strlen(hitFileFooter)), hitFileFooter);
    const std::string records = complete.substr(0, complete.size() - strlen(hitFileFooter));
    for (int processors : {1, 0}) {
        SCOPED_TRACE(processors ? "one processor" : "all processors");
        ProcessResult run = folder->Run(oneGroup, {"list.lst"}, processors, {{RLIMIT_FSIZE, records.size() + 10}});
        EXPECT_EQ(run.exitStatus, 1);
        std::vector<std::string> lines = SplitLines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Brindlemox: Can't write Brindlemox.hits.pattern1.html file.");
        EXPECT_NE(run.out.find("\nTotal Lines encountered: "), std::string::npos) << "no summary before the message";
        EXPECT_EQ(RecordsPerEntry(run.out).size(), entries.size());
        EXPECT_TRUE(folder->HitFile(1) == records) << folder->HitFile(1).size() << " bytes";
    }
}

}  // namespace
