// Where a person looks for an error: what failed and why, on standard
// error, as "brindlemox: NAME: reason", besides the console text (which
// keeps its bytes). Not doubled into a log that takes both streams; after
// the console's own line on a terminal.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Pty.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ErrorLines, NameWhatFailedAndWhy)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "a line of text\n");
    // Longer than a HitFile may grow under the size limit below, for two groups.
    folder.AddLzma("long.lzma", std::string(700, 'x') + "\n");
    folder.AddFile("t.txt", "plain text, not coded\n");
    folder.AddFile("one.lst", "a.lzma\n");
    folder.AddFile("long.lst", "long.lzma\n");
    const struct {
        const char* name;
        std::vector<std::string> args;  // for the shell, which runs the binary as $0
        std::vector<ResourceLimit> limits;
        std::string err;
        std::string outEnd;  // the console's own last line, where it matters
    } cases[] = {
        {"a list that is missing, the console in a log",
         {"-c", "exec \"$0\" missing.lst >log"},
         {},
         "brindlemox: missing.lst: No such file or directory\n",
         ""},
        {"no descriptor left for a listed file",
         {"-c", "exec \"$0\" one.lst"},
         {{RLIMIT_NOFILE, 8}},
         "brindlemox: a.lzma: no file descriptor left\n",
         "Brindlemox: Can't open a.lzma file.\n"},
        {"two HitFiles that refuse their hits",
         {"-c", "exec \"$0\" long.lst"},
         {{RLIMIT_FSIZE, 1000}},
         "brindlemox: Brindlemox.hits.pattern1.html: File too large\n"
         "brindlemox: Brindlemox.hits.pattern2.html: File too large\n",
         "Brindlemox: Can't write Brindlemox.hits.pattern1.html file.\n"},
        {"e of a missing input",
         {"-c", "exec \"$0\" e nothere out"},
         {},
         "brindlemox: nothere: No such file or directory\n",
         "\nError: Can not open input file\n"},
        {"d of a text",
         {"-c", "exec \"$0\" d t.txt out"},
         {},
         "brindlemox: t.txt: not an .lzma container\n",
         "\nError: Data error\n"},
        {"d into a missing folder",
         {"-c", "exec \"$0\" d a.lzma no/out"},
         {},
         "brindlemox: no/out: No such file or directory\n",
         "\nError: Can not open output file\n"},
        {"a command that is none",
         {"-c", "exec \"$0\" x a b"},
         {},
         "brindlemox: x: incorrect command: e, d or a list file (see man brindlemox)\n",
         "\nError: Incorrect command\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A sanitizer's leak check at exit needs descriptors of its own.
        if (BRINDLEMOX_SANITIZED && !c.limits.empty() && c.limits[0].resource == RLIMIT_NOFILE)
            continue;
        std::vector<std::string> args = c.args;
        args.push_back(BRINDLEMOX_BINARY);
        ProcessResult run = RunProcess("/bin/sh", args, "\n*\n\n*\n\n\n", folder.dir().path(), 0, c.limits);
        EXPECT_EQ(run.exitStatus, 1);
        // Out of descriptors, a sanitizer's leak check at exit cannot read
        // /proc and says so after the program's own line.
        const bool fewDescriptors = !c.limits.empty() && c.limits[0].resource == RLIMIT_NOFILE;
        if (BRINDLEMOX_SANITIZED && fewDescriptors)
            EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        else
            EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(run.out.size() >= c.outEnd.size() &&
                    run.out.compare(run.out.size() - c.outEnd.size(), c.outEnd.size(), c.outEnd) == 0)
            << run.out;
    }
}

// A log that takes both streams gets the console's line once, and no other.
TEST(ErrorLines, NotDoubledIntoALogOfBoth)
{
    SearchRunFolder folder;
    ProcessResult run =
        RunProcess("/bin/sh", {"-c", "exec \"$0\" missing.lst >log 2>&1", BRINDLEMOX_BINARY}, "", folder.dir().path());
    EXPECT_EQ(run.exitStatus, 1);
    const std::string log = ReadFileBytes(folder.dir() / "log");
    EXPECT_TRUE(Contains(log, "Brindlemox: Can't open missing.lst file.\n")) << log;
    EXPECT_FALSE(Contains(log, "brindlemox: missing.lst")) << log;
}

// On a terminal the reason follows the console's line, and a listed file
// that does not decode cleanly is named, also without the progress line.
TEST(ErrorLines, OnATerminalFollowTheConsoleLine)
{
    SearchRunFolder folder;
    folder.AddLzma("a.lzma", "a line of text\n");
    folder.AddFile("t.lzma", "plain text, not coded\n");
    folder.WriteList("t.lzma\na.lzma\nmissing.lzma\n");
    PtySession pty;
    ASSERT_TRUE(pty.StartBrindlemox({"list.lst"}, folder.dir().path()));
    ASSERT_TRUE(pty.WaitForText("Input Master-pattern(hit only 'Enter' to skip): "));
    ASSERT_TRUE(pty.Send("\n*\n\n\n"));
    ASSERT_TRUE(pty.WaitForExit());
    EXPECT_EQ(pty.ExitStatus(), 1);
    const std::string screen = WithoutCarriageReturns(pty.Output());
    EXPECT_TRUE(Contains(screen, "brindlemox: t.lzma did not decode cleanly: not an .lzma container\n")) << screen;
    EXPECT_TRUE(Contains(screen, "Brindlemox: Can't open missing.lzma file.\n"
                                 "brindlemox: missing.lzma: No such file or directory\n"))
        << screen;
}

}  // namespace
