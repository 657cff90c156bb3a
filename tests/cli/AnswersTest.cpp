// What a run does with its answers beyond the prompts: a cut answer is named
// on standard error. Standard output and the HitFiles stay those of a piped
// run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"

namespace {

TEST(Answers, ACutAnswerIsNamedOnStderrAndTheRunTakesItsFirst271Bytes)
{
    SearchRunFolder folder;
    const std::string fits(271, 'x');
    folder.AddLzma("a.lzma", fits + "\n" + fits + "yyyyyyyy\n");
    folder.WriteList("a.lzma\n");
    ProcessResult cut = folder.Run("\n" + fits + "yyyyyyyy\n\n\n");
    const std::string cutHits = folder.HitFile(1);
    ProcessResult fitting = folder.Run("\n" + fits + "\n\n\n");

    EXPECT_EQ(cut.exitStatus, 0);
    EXPECT_EQ(cut.err, "brindlemox: Pattern1: answer of 279 bytes cut to 271, the most an answer holds\n");
    EXPECT_EQ(fitting.err, "");
    EXPECT_EQ(UntimedRunLines(cut.out), UntimedRunLines(fitting.out));
    EXPECT_EQ(cutHits, folder.HitFile(1));
    EXPECT_EQ(cutHits, HitFileHead() + fits + "\n" + hitFileFooter);
}

}  // namespace
