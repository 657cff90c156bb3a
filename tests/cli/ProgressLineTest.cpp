#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <string>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"

// The progress line appears on standard error only when that is a terminal
// and standard output is not; the console text is the same either way.

namespace {

const std::string answers = "\n*a*\n\n\n";

void AddRun(SearchRunFolder& folder)
{
    std::string list;
    for (int i = 0; i < 6; ++i) {
        // Formatted in place: GCC 12 warns falsely (-Wrestrict) on "f" + std::string.
        char name[32];
        snprintf(name, sizeof name, "f%d.lzma", i);
        folder.AddLzma(name, "a line\nanother\nb\n");
        list += name;
        list += '\n';
    }
    folder.WriteList(list);
    folder.AddFile("answers.in", answers);
}

// Runs brindlemox with stdin from the answers, stdout to a file and stderr
// on the pseudo-terminal; returns what the terminal showed.
std::string RunWithTerminalStderr(SearchRunFolder& folder, const std::string& outName, bool stdoutToo = false)
{
    PtySession session;
    std::string dir = folder.dir().path().string();
    bool started = session.Start([&]() {
        if (chdir(dir.c_str()) != 0)
            return 126;
        int in = open("answers.in", O_RDONLY);
        dup2(in, 0);
        if (!stdoutToo) {
            int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
        }
        execl(BRINDLEMOX_BINARY, "brindlemox", "list.lst", static_cast<char*>(nullptr));
        return 127;
    });
    EXPECT_TRUE(started);
    EXPECT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0);
    return session.Output();
}

TEST(ProgressLine, OnATerminalStderrWhileStdoutGoesToAFile)
{
    SearchRunFolder folder;
    AddRun(folder);
    std::string terminal = RunWithTerminalStderr(folder, "run.log");
    std::string withProgress = ReadFileBytes(folder.dir() / "run.log");
    std::string hits = folder.HitFile(1);

    ProcessResult plain = folder.Run(answers);
    EXPECT_EQ(plain.err, "") << "no terminal: nothing at all on stderr";
    EXPECT_EQ(UntimedRunLines(withProgress), UntimedRunLines(plain.out));
    EXPECT_EQ(folder.HitFile(1), hits);

    // The first file is drawn at once; the line ends erased.
    EXPECT_NE(terminal.find("\rbrindlemox: file 1, "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("% of list, "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" decoded, hits "), std::string::npos) << terminal;
    EXPECT_TRUE(terminal.ends_with("\r\x1b[K")) << terminal;
    EXPECT_EQ(terminal.find('\n'), std::string::npos) << "one self-overwriting line";
}

TEST(ProgressLine, NotWhenStdoutIsTheTerminalToo)
{
    SearchRunFolder folder;
    AddRun(folder);
    std::string terminal = RunWithTerminalStderr(folder, "", true);
    EXPECT_NE(terminal.find("Brindlemox: Done successfully."), std::string::npos);
    EXPECT_EQ(terminal.find("brindlemox: file "), std::string::npos) << terminal;
}

}  // namespace
