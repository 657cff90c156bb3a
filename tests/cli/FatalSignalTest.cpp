// A signal that ends a run on a terminal: the terminal gets its settings
// back and the program dies of that signal. SIGXFSZ is ignored, so a run
// goes on through it. (The faults are left to the keyboard's own tests: a
// sanitizer build of the binary reports them itself.)
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Pty.h"

namespace {

// One file of a few MB listed many times: the run outlasts every case.
const SearchRunFolder& LongRun()
{
    static SearchRunFolder* folder = [] {
        auto* made = new SearchRunFolder;
        made->AddFile("big", SampleText(3 << 20, 3));
        ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-1", "big"}, "", made->dir().path());
        EXPECT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
        std::string list;
        for (int i = 0; i < 1000; ++i)
            list += "big.lzma\n";
        made->WriteList(list);
        return made;
    }();
    return *folder;
}

class SignalDuringRun : public testing::TestWithParam<int> {};

TEST_P(SignalDuringRun, RestoresTheTerminalAndDiesOfIt)
{
    const int signalNumber = GetParam();
    PtySession pty;
    ASSERT_TRUE(pty.StartBrindlemox({"list.lst"}, LongRun().dir().path(), [] {
        rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // As from a shell prompt: nothing ignored on the way in.
        for (int inherited = 1; inherited < SIGRTMIN; ++inherited)
            signal(inherited, SIG_DFL);
    }));
    ASSERT_TRUE(pty.WaitForText("Input Master-pattern(hit only 'Enter' to skip): "));
    termios before, during, after;
    ASSERT_TRUE(pty.ReadSettings(before));
    ASSERT_TRUE(pty.Send("\n*qqqqzzzz*\n\n\n"));
    ASSERT_TRUE(pty.WaitForText("Processing big.lzma ...", 20000));
    ASSERT_TRUE(pty.ReadSettings(during));
    ASSERT_FALSE(SameTerminalSettings(before, during)) << "the run is not polling keys";

    ASSERT_TRUE(pty.SendSignal(signalNumber));
    if (signalNumber == SIGXFSZ) {
        ASSERT_TRUE(pty.WaitForText("Processing big.lzma ...", 20000)) << "the run did not go on";
        ASSERT_TRUE(pty.Send("\x1b"));
        ASSERT_TRUE(pty.WaitForExit(60000));
        EXPECT_EQ(pty.ExitStatus(), 0);
    } else {
        ASSERT_TRUE(pty.WaitForExit(20000));
        EXPECT_TRUE(pty.KilledBy(signalNumber)) << pty.ExitStatus();
    }
    ASSERT_TRUE(pty.ReadSettings(after));
    EXPECT_TRUE(SameTerminalSettings(before, after));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringRun,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,
                                         SIGXFSZ),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
