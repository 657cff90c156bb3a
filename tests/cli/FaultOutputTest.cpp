// A search run whose console lies on a full medium: the echo that fails is
// let go, and the run and the HitFiles go on unharmed. (A HitFile that
// refuses a write ends the run: HitFileEndsTest.)
#include <gtest/gtest.h>

#include "tests/cli/SearchRunSupport.h"

namespace {

TEST(FullMedium, ConsoleThatTakesNothingLeavesTheRunWhole)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "red fox\nblue dog\nred dog\n");
    folder.WriteList("a.lzma\na.lzma\n");
    const std::string answers = "\n*fox*\n\n*dog*\nred\n\n\n";
    ProcessResult quiet = RunProcess("/bin/sh", {"-c", "exec \"$0\" list.lst >/dev/full", BRINDLEMOX_BINARY},
                                     answers, folder.dir().path());
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(folder.HitFile(1), HitFileHead() + "red fox\nred fox\n" + hitFileFooter);
    EXPECT_EQ(folder.HitFile(2), HitFileHead() + "red dog\nred dog\n" + hitFileFooter);
}

}  // namespace
