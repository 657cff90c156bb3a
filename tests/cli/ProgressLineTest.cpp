#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Process.h"
#include "tests/support/Pty.h"

// What goes to standard error when it is a terminal and standard output is
// not: the progress line, the prompts when the answers are typed there too,
// and the listed files that did not decode cleanly. The console text and the
// HitFiles are the same as in a piped run, and a piped run writes nothing to
// standard error.

namespace {

const std::string answers = "\n*a*\n\n\n";
const char eraseLine[] = "\r\x1b[K";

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

// What a child started by the pseudo-terminal does with its standard streams:
// a file's name, or empty for the terminal.
struct Streams {
    std::string in, out, err;
};

// Starts brindlemox on list.lst in the folder with the streams redirected.
bool StartRun(PtySession& session, const SearchRunFolder& folder, const Streams& streams)
{
    std::string dir = folder.dir().path().string();
    return session.Start([dir, streams]() {
        if (chdir(dir.c_str()) != 0)
            return 126;
        if (!streams.in.empty())
            dup2(open(streams.in.c_str(), O_RDONLY), 0);
        if (!streams.out.empty())
            dup2(open(streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        if (!streams.err.empty())
            dup2(open(streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execl(BRINDLEMOX_BINARY, "brindlemox", "list.lst", static_cast<char*>(nullptr));
        return 127;
    });
}

// The progress lines the terminal was sent, each as it was drawn: from a CR
// to the erase of the rest of the row (a narrow line drops the program's
// name, so that is no marker); an erase alone draws nothing.
std::vector<std::string> DrawnLines(const std::string& terminal)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = terminal.find('\r', at)) != std::string::npos) {
        size_t end = terminal.find("\x1b[K", at);
        if (end == std::string::npos)
            break;
        if (end > at + 1)
            lines.push_back(terminal.substr(at + 1, end - at - 1));
        at = end;
    }
    return lines;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(ProgressLine, OnATerminalStderrWhileStdoutGoesToAFile)
{
    SearchRunFolder folder;
    AddRun(folder);
    PtySession session;
    ASSERT_TRUE(StartRun(session, folder, {"answers.in", "run.log", ""}));
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0);
    std::string terminal = session.Output();
    std::string withProgress = ReadFileBytes(folder.dir() / "run.log");
    std::string hits = folder.HitFile(1);

    ProcessResult plain = folder.Run(answers);
    EXPECT_EQ(plain.err, "") << "no terminal: nothing at all on stderr";
    EXPECT_EQ(UntimedRunLines(withProgress), UntimedRunLines(plain.out));
    EXPECT_EQ(folder.HitFile(1), hits);

    // Drawn at once; the hits labelled by their group; the line ends erased.
    std::vector<std::string> lines = DrawnLines(terminal);
    ASSERT_FALSE(lines.empty()) << terminal;
    EXPECT_NE(lines[0].find("% of list, "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" decoded, hits P1="), std::string::npos) << lines[0];
    EXPECT_TRUE(terminal.ends_with(eraseLine)) << terminal;
    EXPECT_EQ(terminal.find('\n'), std::string::npos) << "one self-overwriting line";
    EXPECT_EQ(terminal.find("Input "), std::string::npos) << "answers from a file: no prompts on stderr";
}

TEST(ProgressLine, NotWhenStdoutIsTheTerminalToo)
{
    SearchRunFolder folder;
    AddRun(folder);
    PtySession session;
    ASSERT_TRUE(StartRun(session, folder, {"answers.in", "", ""}));
    ASSERT_TRUE(session.WaitForExit());
    std::string terminal = session.Output();
    EXPECT_NE(terminal.find("Brindlemox: Done successfully."), std::string::npos);
    EXPECT_EQ(terminal.find("brindlemox: "), std::string::npos) << terminal;
}

// `brindlemox list < answers | tee run.log`, as a person types it: what the
// terminal shows is the console text, nothing drawn into it.
TEST(ProgressLine, NotThroughAPipeWhoseReaderDrawsOnTheSameTerminal)
{
    SearchRunFolder folder;
    AddRun(folder);
    PtySession session;
    ASSERT_TRUE(session.StartProgram("/bin/sh",
                                     {"-c", std::string(BRINDLEMOX_BINARY) + " list.lst < answers.in | tee run.log"},
                                     folder.dir().path()));
    ASSERT_TRUE(session.WaitForExit());
    std::string logged = ReadFileBytes(folder.dir() / "run.log");
    EXPECT_NE(logged.find("Brindlemox: Done successfully."), std::string::npos) << logged;
    EXPECT_EQ(WithoutCarriageReturns(session.Output()), logged);
}

// A run that lasts until the test ends it: one file of a few MB listed far
// more often than any machine walks before the test's last look, stdout to
// a file, stderr on a terminal of the given width.
class LongRun : public ::testing::Test {
protected:
    void Start(unsigned short columns, const std::string& out = "run.log")
    {
        // Two groups: one that hits often, one that never does.
        ASSERT_NO_FATAL_FAILURE(ListTheBigFile("\n*e*\n\n*qqqqzzzz*\n\n\n"));
        ASSERT_TRUE(session.SetWindowSize(columns));
        ASSERT_TRUE(StartRun(session, folder, {"answers.in", out, ""}));
    }

    // The list and the answers of the run, in the folder.
    void ListTheBigFile(const std::string& answers)
    {
        folder.AddFile("big", SampleText(3 << 20, 5));
        ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-1", "big"}, "", folder.dir().path());
        ASSERT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
        std::string list;
        for (int i = 0; i < 100000; ++i)
            list += "big.lzma\n";
        folder.WriteList(list);
        folder.AddFile("answers.in", answers);
    }

    SearchRunFolder folder;
    PtySession session;
};

TEST_F(LongRun, DrawnWhenStdoutGoesToDevNull)
{
    Start(100, "/dev/null");
    ASSERT_TRUE(session.WaitForText("% of list, ", 20000)) << session.Output();
    ASSERT_TRUE(session.Send("\x1b"));
    ASSERT_TRUE(session.WaitForExit(60000));
    EXPECT_EQ(session.ExitStatus(), 0);
    EXPECT_TRUE(session.Output().ends_with(eraseLine));
}

TEST_F(LongRun, FitsTheTerminalAndFollowsItsWidth)
{
    Start(200);
    // The time left holds its place from the first line on; the estimate
    // comes once the run has gone on for a while.
    ASSERT_TRUE(session.WaitForText(" left\x1b[K", 60000)) << session.Output();
    EXPECT_NE(DrawnLines(session.Output()).front().find(", -- left"), std::string::npos) << session.Output();
    while (DrawnLines(session.Output()).back().ends_with("-- left"))
        ASSERT_TRUE(session.WaitForText(" left\x1b[K", 60000)) << session.Output();
    std::vector<std::string> wide = DrawnLines(session.Output());
    const std::string& full = wide.back();
    for (const char* field : {" files, ", "% of list, ", " decoded, ", "hits P1=", " P2=0, ", "/s, "})
        EXPECT_NE(full.find(field), std::string::npos) << field << " in " << full;

    ASSERT_TRUE(session.SetWindowSize(70));
    size_t resized = session.Output().size();
    ASSERT_TRUE(session.WaitForText(" left\x1b[K", 10000));
    ASSERT_TRUE(session.WaitForText(" left\x1b[K", 10000));
    std::vector<std::string> narrow = DrawnLines(session.Output().substr(resized));
    ASSERT_GE(narrow.size(), 2u);
    // The first may have been drawn before the resize; those after fit in
    // 69 columns and keep the share, the hits (in their compact form), the
    // speed and the time left.
    for (size_t i = 1; i < narrow.size(); ++i) {
        EXPECT_LE(narrow[i].size(), 69u) << narrow[i];
        EXPECT_EQ(narrow[i].find(" files"), std::string::npos) << narrow[i];
    }
    const std::string& fitted = narrow.back();
    for (const char* field : {"% of list, ", "P1=", " P2=0, ", "/s, ", " left"})
        EXPECT_NE(fitted.find(field), std::string::npos) << field << " in " << fitted;

    ASSERT_TRUE(session.Send("\x1b"));
    ASSERT_TRUE(session.WaitForExit(60000));
    EXPECT_EQ(session.ExitStatus(), 0);
    EXPECT_TRUE(session.Output().ends_with(eraseLine));
}

TEST_F(LongRun, ErasedWhenASignalEndsTheRun)
{
    Start(70);
    ASSERT_TRUE(session.WaitForText("\rbrindlemox: ", 20000));
    ASSERT_TRUE(session.WaitForText("/s", 20000));
    ASSERT_TRUE(session.SendSignal(SIGINT));
    ASSERT_TRUE(session.WaitForExit(20000));
    EXPECT_TRUE(session.KilledBy(SIGINT));
    const std::string& terminal = session.Output();
    EXPECT_TRUE(terminal.ends_with(eraseLine)) << terminal.substr(terminal.size() - 200);
    for (const std::string& line : DrawnLines(terminal))
        EXPECT_LE(line.size(), 69u) << line;
}

// A good file and one cut short, the answers typed on the terminal.
class TypedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.AddLzma("good.lzma", "a line\nanother\n");
        folder.AddLzma("cut.lzma", SampleText(200000, 7));
        std::string whole = ReadFileBytes(folder.dir() / "cut.lzma");
        WriteFileBytes(folder.dir() / "cut.lzma", whole.substr(0, whole.size() / 2));
        folder.WriteList("good.lzma\ncut.lzma\ngood.lzma\n");
    }

    // Types each answer once its prompt is on the screen.
    void TypeAnswers()
    {
        for (const auto& [prompt, answer] : typed) {
            ASSERT_TRUE(session.WaitForText(prompt)) << session.Output();
            ASSERT_TRUE(session.Send(answer));
        }
    }

    const std::vector<std::pair<std::string, std::string>> typed = {
        {"Input Master-pattern(hit only 'Enter' to skip): ", "\n"},
        {"Input Pattern1(hit only 'Enter' to skip): ", "*a*\n"},
        {"- Input Pattern1_NestedPattern1(hit only 'Enter' to skip): ", "line\n"},
        {"- Input Pattern1_NestedPattern2(hit only 'Enter' to skip): ", "\n"},
        {"Input Pattern2(hit only 'Enter' to skip): ", "\n"},
    };
    const std::string answers = "\n*a*\nline\n\n\n";
    SearchRunFolder folder;
    PtySession session;
};

TEST_F(TypedRun, PromptsAndFailedFilesOnTheTerminalStdoutUnchanged)
{
    ASSERT_TRUE(StartRun(session, folder, {"", "run.log", ""}));
    TypeAnswers();
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 13);
    std::string terminal = WithoutCarriageReturns(session.Output());
    EXPECT_EQ(Count(terminal, "brindlemox: cut.lzma did not decode cleanly: "), 1u) << terminal;
    EXPECT_EQ(Count(terminal, "good.lzma did not"), 0u);
    std::string logged = ReadFileBytes(folder.dir() / "run.log");
    std::string hits = folder.HitFile(1);

    ProcessResult piped = folder.Run(answers);
    EXPECT_EQ(piped.exitStatus, 13);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(UntimedRunLines(logged), UntimedRunLines(piped.out));
    // The prompts too, which UntimedRunLines leaves out with the help screen.
    for (const auto& [prompt, answer] : typed)
        EXPECT_EQ(Count(logged, prompt), Count(piped.out, prompt)) << prompt;
    EXPECT_EQ(folder.HitFile(1), hits);
}

TEST_F(TypedRun, ThroughTeeEveryPromptShowsOnce)
{
    ASSERT_TRUE(session.StartProgram("/bin/sh", {"-c", std::string(BRINDLEMOX_BINARY) + " list.lst | tee run.log"},
                                     folder.dir().path()));
    TypeAnswers();
    ASSERT_TRUE(session.WaitForExit());
    std::string terminal = WithoutCarriageReturns(session.Output());
    std::string logged = ReadFileBytes(folder.dir() / "run.log");
    for (const auto& [prompt, answer] : typed) {
        EXPECT_EQ(Count(terminal, prompt), 1u) << prompt << " in\n" << terminal;
        EXPECT_EQ(Count(logged, prompt), 1u) << prompt;
    }
    EXPECT_EQ(terminal.find("\x1b[K"), std::string::npos) << terminal;
}

TEST_F(TypedRun, NothingOnStderrWhenItIsAFile)
{
    ASSERT_TRUE(StartRun(session, folder, {"", "run.log", "err.log"}));
    // No prompt shows: the answers are typed blind, as with a pipe.
    ASSERT_TRUE(session.Send(answers));
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 13);
    EXPECT_EQ(ReadFileBytes(folder.dir() / "err.log"), "");
    EXPECT_EQ(session.Output().find("Input "), std::string::npos) << session.Output();
}

// Ctrl-Z, `bg` and `fg` in an interactive bash, as a person uses them on a
// long run with its output in a log.
class ProgressStop : public LongRun {
protected:
    void StartShell()
    {
        ASSERT_NO_FATAL_FAILURE(ListTheBigFile("\n*e*\n\n\n"));
        ASSERT_TRUE(session.SetWindowSize(100));
        ASSERT_TRUE(session.StartProgram("/bin/bash", {"--norc", "--noprofile", "-i"}, folder.dir().path(), [] {
            setenv("PS1", "ready> ", 1);
            setenv("HISTFILE", "", 1);
        }));
        ASSERT_TRUE(session.WaitForText("ready> ")) << session.Output();
    }

    // Types a command line and waits for the shell to take it.
    void Type(const std::string& line)
    {
        ASSERT_TRUE(session.Send(line + "\n"));
        ASSERT_TRUE(session.WaitForText(line)) << session.Output();
    }

    // Whether a progress line is drawn after `from` within the time.
    bool DrawnAfter(size_t from, int timeoutMs)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 100) {
            for (const std::string& line : DrawnLines(session.Output().substr(from))) {
                if (line.find("% of list, ") != std::string::npos)
                    return true;
            }
            session.WaitForText("\x1b[K", 100);
        }
        return false;
    }

    // Presses Ctrl-Z and checks that the line was erased before the shell
    // said the job stopped.
    void StopJob()
    {
        ASSERT_TRUE(session.Send("\x1a"));
        ASSERT_TRUE(session.WaitForText("Stopped")) << session.Output();
        const std::string& terminal = session.Output();
        size_t stoppedAt = terminal.rfind("Stopped");
        size_t lastErase = terminal.rfind("\x1b[K", stoppedAt);
        ASSERT_NE(lastErase, std::string::npos);
        EXPECT_EQ(terminal[lastErase - 1], '\r')
            << "the progress line is still there when the shell speaks:\n"
            << terminal.substr(terminal.rfind('\r', lastErase - 1), stoppedAt - terminal.rfind('\r', lastErase - 1));
        ASSERT_TRUE(session.WaitForText("ready> ")) << session.Output();
    }
};

TEST_F(ProgressStop, CtrlZErasesTheLineBgDrawsNothingFgDrawsItAgain)
{
    StartShell();
    Type(std::string(BRINDLEMOX_BINARY) + " list.lst < answers.in > run.log");
    ASSERT_TRUE(DrawnAfter(0, 30000)) << session.Output();
    StopJob();

    size_t inBackground = session.Output().size();
    Type("bg");
    EXPECT_FALSE(DrawnAfter(inBackground, 1000)) << session.Output().substr(inBackground);

    size_t again = session.Output().size();
    Type("fg");
    EXPECT_TRUE(DrawnAfter(again, 10000)) << session.Output().substr(again);
    StopJob();

    again = session.Output().size();
    Type("fg");
    EXPECT_TRUE(DrawnAfter(again, 10000)) << session.Output().substr(again);
    ASSERT_TRUE(session.Send("\x1b"));
    ASSERT_TRUE(session.WaitForText("ready> ", 60000)) << session.Output().substr(again);
    std::string logged = ReadFileBytes(folder.dir() / "run.log");
    EXPECT_NE(logged.find("'Esc' was pressed"), std::string::npos);
    EXPECT_NE(logged.find("Brindlemox: Done successfully."), std::string::npos);
    Type("exit");
    ASSERT_TRUE(session.WaitForExit());
}

}  // namespace
