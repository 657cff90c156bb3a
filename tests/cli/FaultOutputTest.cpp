// A search run whose HitFile or console lies on a full medium: the writes
// that fail are let go, and the run and the other HitFiles go on unharmed.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/SearchRunSupport.h"

namespace {

TEST(FullMedium, HitFileAndConsoleThatTakeNothingLeaveTheRunWhole)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "red fox\nblue dog\nred dog\n");
    folder.WriteList("a.lzma\na.lzma\n");
    std::filesystem::create_symlink("/dev/full", folder.dir() / "Brindlemox.hits.pattern1.html");
    const std::string answers = "\n*fox*\n\n*dog*\nred\n\n\n";
    const std::string group2 = HitFileHead() + "red dog\nred dog\n" + hitFileFooter;

    ProcessResult run = folder.Run(answers);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("000,000,001 red fox\n"), std::string::npos);
    EXPECT_EQ(SplitLines(run.out).back(), "Brindlemox: Done successfully.");
    EXPECT_EQ(folder.HitFile(2), group2);

    ProcessResult quiet = RunProcess("/bin/sh", {"-c", "exec \"$0\" list.lst >/dev/full", BRINDLEMOX_BINARY},
                                     answers, folder.dir().path());
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(folder.HitFile(2), group2);
}

}  // namespace
