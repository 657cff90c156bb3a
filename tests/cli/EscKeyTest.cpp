// Esc on the terminal stops a run between files; other keys do nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Pty.h"

namespace {

constexpr int listedTimes = 1000;

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class KeyDuringRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One file of a few MB, listed many times: the run takes seconds.
        folder.AddFile("big", SampleText(3 << 20, 3));
        ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-1", "big"}, "", folder.dir().path());
        ASSERT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
        std::string list;
        for (int i = 0; i < listedTimes; ++i)
            list += "big.lzma\n";
        folder.WriteList(list);
        ASSERT_TRUE(pty.StartBrindlemox({"list.lst"}, folder.dir().path()));
        ASSERT_TRUE(pty.WaitForText("Input Master-pattern(hit only 'Enter' to skip): "));
        ASSERT_TRUE(pty.ReadSettings(before));
        // No master pattern; a group that never hits, so the screen stays small.
        ASSERT_TRUE(pty.Send("\n*qqqqzzzz*\n\n\n"));
        ASSERT_TRUE(pty.WaitForText("Processing big.lzma ...", 20000));
    }

    void ExpectSettingsRestored()
    {
        termios after;
        ASSERT_TRUE(pty.ReadSettings(after));
        EXPECT_TRUE(SameTerminalSettings(before, after));
    }

    SearchRunFolder folder;
    PtySession pty;
    termios before{};
};

TEST_F(KeyDuringRun, EscStopsTheRunBetweenFiles)
{
    ASSERT_TRUE(pty.Send("\x1b"));
    ASSERT_TRUE(pty.WaitForExit(60000));
    std::string out = WithoutCarriageReturns(pty.Output());
    EXPECT_EQ(pty.ExitStatus(), 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    const std::string escLine = "'Esc' was pressed, so skip the rest files and quit!\n";
    ASSERT_EQ(Count(out, escLine), 1u);
    size_t processed = Count(out, "Processing big.lzma ...\n");
    EXPECT_LT(processed, size_t(listedTimes));
    // Each file started was finished, and nothing of a later file follows.
    EXPECT_EQ(Count(out, "Found 0 case-insensitive and unexact matches(hits), so far.\n"), processed);
    std::string afterEsc = out.substr(out.find(escLine));
    EXPECT_EQ(afterEsc.find("Processing"), std::string::npos);
    EXPECT_NE(afterEsc.find("\nTotal Lines encountered: "), std::string::npos);
    EXPECT_NE(afterEsc.find("Brindlemox: Done successfully.\n"), std::string::npos);
    ExpectSettingsRestored();
}

TEST_F(KeyDuringRun, ArrowKeyDoesNotStopTheRun)
{
    ASSERT_TRUE(pty.Send("\x1b[A"));
    ASSERT_TRUE(pty.Send("x"));
    // Files go on being processed after the keys; then Esc stops the run.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pty.WaitForText("Processing big.lzma ...", 20000));
    EXPECT_EQ(pty.Output().find("'Esc' was pressed"), std::string::npos);
    ASSERT_TRUE(pty.Send("\x1b"));
    ASSERT_TRUE(pty.WaitForExit(60000));
    std::string out = WithoutCarriageReturns(pty.Output());
    EXPECT_EQ(pty.ExitStatus(), 0);
    EXPECT_EQ(Count(out, "'Esc' was pressed, so skip the rest files and quit!\n"), 1u);
    ExpectSettingsRestored();
}

}  // namespace
