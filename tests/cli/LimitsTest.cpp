// Under the limits of a hostile environment (threads, address space,
// descriptors), a run on all processors gives exactly what a run on one
// gives: the decoders working ahead never decide the outcome.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/cli/SearchRunSupport.h"

namespace {

namespace fs = std::filesystem;

// A sanitizer's shadow memory takes terabytes of address space, so a
// binary built with one cannot run under an address-space limit.
constexpr bool sanitizedBuild = BRINDLEMOX_SANITIZED;

const std::string answers = "*the*\n*\nint\n\n*%take@%*\n\n";

// Texts of no given size (made by xz), so that their room is found as they
// decode, and files with a size, in one list.
// Made once for all the limits, which only read it (each run writes the
// same HitFiles).
class LimitedRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new SearchRunFolder;
        SearchRunFolder& folder = *folder_;
        std::string list;
        for (int i = 0; i < 6; ++i) {
            std::string name = "sizeless" + std::to_string(i);
            folder.AddFile(name, SampleText(1500000, i + 1));
            ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-0", "-k", name}, "", folder.dir().path());
            ASSERT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
            list += name + ".lzma\n";
        }
        for (int i = 0; i < 4; ++i)
            folder.AddLzma("sized" + std::to_string(i) + ".lzma", SampleText(3000 + 300 * i, 50 + i));
        // Many entries, some listed twice.
        for (int i = 0; i < 40; ++i)
            list += "sized" + std::to_string(i % 4) + ".lzma\n";
        folder.WriteList(list);
        // Another user may have to write the HitFiles here.
        fs::permissions(folder.dir().path(), fs::perms::all);
        for (const auto& item : fs::directory_iterator(folder.dir().path()))
            fs::permissions(item.path(), fs::perms::all);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    static SearchRunFolder* folder_;
    SearchRunFolder& folder = *folder_;
};

SearchRunFolder* LimitedRun::folder_ = nullptr;

struct Limit {
    const char* name;
    ResourceLimit limit;
    bool asOtherUser;  // the process limit binds only users without privileges
};

void PrintTo(const Limit& limit, std::ostream* out)
{
    *out << limit.name;
}

class UnderLimit : public LimitedRun, public ::testing::WithParamInterface<Limit> {};

TEST_P(UnderLimit, AllProcessorsGiveTheRunOfOne)
{
    const std::vector<ResourceLimit> limits = {GetParam().limit};
    // A sanitizer's runtime needs address space for its shadow memory and
    // threads of its own (the leak check at exit).
    if ((limits[0].resource == RLIMIT_AS || limits[0].resource == RLIMIT_NPROC) && sanitizedBuild)
        GTEST_SKIP() << "a sanitizer build cannot run under this limit";
    // Started as nobody through setpriv when the limit binds only the unprivileged.
    if (GetParam().asOtherUser && geteuid() != 0)
        GTEST_SKIP() << "needs root to run the binary as an unprivileged user";
    // A user of its own, so that no other test's processes count against it.
    const std::string user = std::to_string(40000 + getpid() % 20000);
    auto run = [&](int processors) {
        if (!GetParam().asOtherUser)
            return folder.Run(answers, {"list.lst"}, processors, limits);
        return folder.RunThrough({"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups"}, answers,
                                 {"list.lst"}, processors, limits);
    };
    const ProcessResult oneRun = run(1);
    RunPicture one = PictureOf(folder, oneRun);
    ASSERT_EQ(one.exitStatus, 0) << oneRun.out << oneRun.err;
    ASSERT_EQ(one.lines.back(), "Brindlemox: Done successfully.");
    ASSERT_GT(one.hitFiles[0].size(), 1000000u);
    const ProcessResult manyRun = run(0);
    ExpectSameRun(one, PictureOf(folder, manyRun));
    if (HasFailure())
        ADD_FAILURE() << "the run on all processors:\n" << manyRun.out << manyRun.err;
}

INSTANTIATE_TEST_SUITE_P(Limits, UnderLimit,
                         ::testing::Values(
                             // Little more than what one processor needs, then a few more.
                             Limit{"Descriptors10", {RLIMIT_NOFILE, 10}, false},
                             Limit{"Descriptors11", {RLIMIT_NOFILE, 11}, false},
                             Limit{"Descriptors12", {RLIMIT_NOFILE, 12}, false},
                             // Room for the DecodeBuffer and a little more: threads, stacks and
                             // text buffers are refused at some point.
                             Limit{"AddressSpace400MB", {RLIMIT_AS, 400000000}, false},
                             // Where the workers' stacks, arenas and held hits could take the
                             // last of it: the walk's own decode was refused memory, or its stack
                             // could not grow.
                             Limit{"AddressSpace600MB", {RLIMIT_AS, 600000000}, false},
                             Limit{"AddressSpace900MB", {RLIMIT_AS, 900000000}, false},
                             // No thread at all, and only two.
                             Limit{"Processes1", {RLIMIT_NPROC, 1}, true},
                             Limit{"Processes3", {RLIMIT_NPROC, 3}, true}),
                         [](const ::testing::TestParamInfo<Limit>& info) { return std::string(info.param.name); });

// Just above the DecodeBuffer (256 MiB and a byte), where the rest of a run
// (HitFile buffers, the walk's input, the prompts) is refused memory at one
// point or another: the run is the unlimited one, or it ends with status 1,
// the memory's (or the refused HitFile's) line and the reason on standard
// error, and every HitFile that was made holds its head. Never an abort.
TEST(MemoryJustAboveTheBuffer, EndsTheRunOrGivesTheUnlimitedOne)
{
    if (sanitizedBuild)
        GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "the first line\nand the second\n");
    folder.AddLzma("b.lzma", "the third line\n");
    folder.WriteList("a.lzma\nb.lzma\na.lzma\n");
    const std::string answers = "*the*\n*\n\n*line*\n\n";
    const RunPicture unlimited = PictureOf(folder, folder.Run(answers, {"list.lst"}, 1));
    ASSERT_EQ(unlimited.exitStatus, 0);
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        for (rlim_t mib : {258, 260, 262, 263, 264, 265, 266, 268}) {
            for (int processors : {1, 0}) {
                const std::string name = std::string(resource == RLIMIT_AS ? "address space " : "data ") +
                                         std::to_string(mib) + " MiB, " +
                                         (processors == 1 ? "one processor" : "all processors");
                SCOPED_TRACE(name);
                for (int k = 1; k <= 4; ++k)
                    fs::remove(folder.dir() / ("Brindlemox.hits.pattern" + std::to_string(k) + ".html"));
                const std::vector<ResourceLimit> limit = {{resource, mib << 20}};
                ProcessResult run = folder.Run(answers, {"list.lst"}, processors, limit);
                if (run.exitStatus == 0) {
                    ExpectSameRun(unlimited, PictureOf(folder, run));
                    EXPECT_EQ(run.err, "");
                    continue;
                }
                ASSERT_EQ(run.exitStatus, 1) << run.out << run.err;
                const std::vector<std::string> lines = SplitLines(run.out);
                ASSERT_FALSE(lines.empty());
                const std::string& last =
                    lines.back().empty() && lines.size() > 1 ? lines[lines.size() - 2] : lines.back();
                const bool memoryLine = last.find("Brindlemox: Needed memory allocation denied!") != std::string::npos;
                const bool hitFileLine = last.find("Brindlemox: Can't open Brindlemox.hits.pattern") == 0;
                EXPECT_TRUE(memoryLine || hitFileLine) << last;
                EXPECT_NE(run.err.find(": Cannot allocate memory\n"), std::string::npos) << run.err;
                for (int k = 1; k <= 4; ++k) {
                    const auto file = folder.dir() / ("Brindlemox.hits.pattern" + std::to_string(k) + ".html");
                    if (fs::exists(file)) {
                        EXPECT_EQ(ReadFileBytes(file).substr(0, HitFileHead().size()), HitFileHead()) << k;
                    }
                }
            }
        }
    }
}

// A ListFile of `zeros` zero bytes, which cost no disk, and then `tail`.
void WriteSparseList(SearchRunFolder& folder, uint64_t zeros, const std::string& tail)
{
    folder.WriteList("");
    fs::resize_file(folder.dir() / "list.lst", zeros);
    FILE* list = fopen((folder.dir() / "list.lst").c_str(), "ab");
    ASSERT_NE(list, nullptr);
    fwrite(tail.data(), 1, tail.size(), list);
    fclose(list);
}

// A list that is not a regular file has no size to walk: it cannot be
// opened as a list, and nothing is asked.
TEST(ListFileKinds, OnlyARegularFileIsAList)
{
    SearchRunFolder folder;
    ASSERT_EQ(mkfifo((folder.dir() / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder.dir() / "folder");
    for (const std::string list : {"/dev/null", "/dev/zero", "fifo", "folder"}) {
        ProcessResult run = folder.Run("", {list});
        EXPECT_EQ(run.exitStatus, 1) << list;
        std::vector<std::string> lines = UntimedRunLines(run.out);
        ASSERT_FALSE(lines.empty()) << list;
        EXPECT_EQ(lines.back(), "Brindlemox: Can't open " + list + " file.") << list;
        EXPECT_EQ(run.out.find("Input Master-pattern"), std::string::npos) << list;
    }
}

// A long list costs no memory of its own: half a gigabyte of zero bytes
// (one line too long to be an entry) and then two entries, under an
// address-space limit that the list itself would not fit in.
TEST(ListFileKinds, LongListIsReadAsAStream)
{
    if (sanitizedBuild)
        GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "the first line\n");
    folder.AddLzma("b.lzma", "the second line\n");
    WriteSparseList(folder, 512ull << 20, "\na.lzma\nb.lzma\n");
    const std::vector<ResourceLimit> limit = {{RLIMIT_AS, 700000000}};
    RunPicture one = PictureOf(folder, folder.Run("*the*\n*\n\n", {"list.lst"}, 1, limit));
    ASSERT_EQ(one.exitStatus, 0);
    EXPECT_EQ(one.hitFiles[0], HitFileHead() + "the first line\nthe second line\n" + hitFileFooter);
    ExpectSameRun(one, PictureOf(folder, folder.Run("*the*\n*\n\n", {"list.lst"}, 0, limit)));
}

// A line of 2^32 + 6 characters that ends in "a.lzma" is a line too long
// to be an entry, not the entry "a.lzma": nothing is processed. Sparse, and
// walked at the speed of reading it.
TEST(ListFileKinds, LineBeyondFourGibibytesIsSkipped)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "the first line\n");
    WriteSparseList(folder, 4ull << 30, "a.lzma\n");
    ProcessResult run = folder.Run("*the*\n*\n\n", {"list.lst"}, 1);
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(run.out.find("Processing"), std::string::npos) << run.out;
    EXPECT_EQ(folder.HitFile(1), HitFileHead());
}

}  // namespace
