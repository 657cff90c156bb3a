// Decoding ahead on several processors changes nothing but the time: the
// same console lines, HitFiles and status as a run on one processor.
#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "tests/cli/SearchRunSupport.h"

namespace {

RunPicture Picture(SearchRunFolder& folder, const std::string& answers, int processors)
{
    return PictureOf(folder, folder.Run(answers, {"list.lst"}, processors));
}

// The runs compared with the run on one processor: on two, and on every
// processor this test may use (0), unless those are two as well, when that
// run would be the same one again.
std::vector<int> MoreProcessors()
{
    cpu_set_t usable;
    const bool known = sched_getaffinity(0, sizeof usable, &usable) == 0;
    if (known && CPU_COUNT(&usable) <= 2)
        return {2};
    return {0, 2};
}

class DecodeAheadRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 6; ++i)
            folder.AddLzma("small" + std::to_string(i) + ".lzma", SampleText(3000 + 500 * i, i + 1));
        folder.AddLzma("large.lzma", SampleText(400000, 99));
        std::string damaged = ReadFileBytes(folder.dir() / "large.lzma");
        damaged[damaged.size() / 2] ^= 0x55;
        folder.AddFile("damaged.lzma", damaged);
        std::string cut = ReadFileBytes(folder.dir() / "small3.lzma");
        folder.AddFile("cut.lzma", cut.substr(0, cut.size() - 40));
    }

    SearchRunFolder folder;
    const std::string answers = "*the*\n*\nfox\n\n*%take@%*\n\n*.pdf@\npdf\n\n";
};

TEST_F(DecodeAheadRun, ManyFilesWithFaultsGiveTheSameRun)
{
    folder.AddFile("sizeless", SampleText(20000, 5));
    ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-5", "-k", "sizeless"}, "", folder.dir().path());
    ASSERT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
    folder.WriteList("small0.lzma\nlarge.lzma\ndamaged.lzma\nsmall1.lzma\nsizeless.lzma\ncut.lzma\n"
                     "small2.lzma\nlarge.lzma\nsmall3.lzma\nsmall4.lzma\nsmall5.lzma\nsmall0.lzma");
    RunPicture one = Picture(folder, answers, 1);
    ASSERT_EQ(one.exitStatus, 13);
    ASSERT_GT(one.hitFiles[0].size(), HitFileHead().size() + 1000);
    for (int processors : MoreProcessors())
        ExpectSameRun(one, Picture(folder, answers, processors));
}

// Texts big enough to be searched in stretches on idle processors, made
// quickly with xz at its fastest level (such files declare no size).
void AddBigFile(SearchRunFolder& folder, const std::string& name, size_t size, unsigned seed)
{
    folder.AddFile(name, SampleText(size, seed));
    ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-0", name}, "", folder.dir().path());
    ASSERT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
}

TEST_F(DecodeAheadRun, HeavyAndEveryLinePatternSetsGiveTheSameRun)
{
    AddBigFile(folder, "big1", (4 << 20) + 300000, 21);
    AddBigFile(folder, "big2", 1 << 20, 22);
    std::string smalls;
    for (int i = 0; i < 6; ++i)
        smalls += "small" + std::to_string(i) + ".lzma\n";
    const std::string middle = smalls + "big2.lzma\ndamaged.lzma\nlarge.lzma\n" + smalls + "cut.lzma\n";
    // Four groups of three nested patterns each, over texts big enough to be
    // searched in stretches; then one group that makes every line without
    // '<' or '>' a hit.
    const std::string heavy =
        "*the*\n*\nthe\nfox\nlazy\n*take*\ntake\nit\nby\n*\nNEW\nYORK\n42\n*e*\ndog\nline\nover\n";
    const std::string everyLine = "\n*\n\n\n";
    const std::pair<std::string, std::string> runs[] = {
        {heavy, "big1.lzma\n" + middle + "big1.lzma\n"},
        {everyLine, middle},
    };
    for (const auto& [answers, list] : runs) {
        folder.WriteList(list);
        RunPicture one = Picture(folder, answers, 1);
        ASSERT_EQ(one.exitStatus, 13);
        ASSERT_GT(one.lines.size(), 1000u);
        for (int processors : MoreProcessors())
            ExpectSameRun(one, Picture(folder, answers, processors));
    }
}

// Texts big enough to be searched behind their decoders (of no given size,
// from their first 16 MiB on): whole, and damaged past that point, so that
// the decode fails after the search behind it has begun.
TEST_F(DecodeAheadRun, TextsSearchedBehindTheirDecodersGiveTheSameRun)
{
    AddBigFile(folder, "huge", (20 << 20) + 12345, 23);
    std::string damaged = ReadFileBytes(folder.dir() / "huge.lzma");
    damaged[damaged.size() * 9 / 10] ^= 0x55;
    folder.AddFile("hugedamaged.lzma", damaged);
    folder.WriteList("huge.lzma\nsmall0.lzma\nhugedamaged.lzma\nlarge.lzma\n");
    const std::string heavy =
        "*the*\n*\nthe\nfox\nlazy\n*take*\ntake\nit\nby\n*\nNEW\nYORK\n42\n*e*\ndog\nline\nover\n";
    const std::string closedGate = "*zebra*\n*\nthe\n\n";
    for (const std::string& answers : {heavy, closedGate}) {
        RunPicture one = Picture(folder, answers, 1);
        ASSERT_EQ(one.exitStatus, 13);
        for (int processors : MoreProcessors())
            ExpectSameRun(one, Picture(folder, answers, processors));
    }
}

TEST_F(DecodeAheadRun, MissingFileInTheMiddleEndsTheRunThere)
{
    folder.WriteList("small0.lzma\nlarge.lzma\nmissing.lzma\nsmall1.lzma\nsmall2.lzma\n");
    RunPicture one = Picture(folder, answers, 1);
    ASSERT_EQ(one.exitStatus, 1);
    ASSERT_EQ(one.lines.back().find("Processing small1"), std::string::npos);
    ExpectSameRun(one, Picture(folder, answers, 0));
}

}  // namespace
