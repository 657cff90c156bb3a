#include "platform/Keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/Pty.h"
#include "tests/support/ThreadState.h"

// Each case runs a small keyboard user in a child process whose controlling
// terminal is a pseudo-terminal, and plays the keys from here.

namespace {

// Lets the child wait until the test has done its part (typed keys, read the
// settings). Each Open lets one Wait through; a closed gate lets all through.
class Gate {
public:
    Gate() { ok_ = pipe(ends_) == 0; }
    ~Gate() { Close(); }
    bool ok() const { return ok_; }
    void Open() const { (void)!write(ends_[1], "g", 1); }
    void Wait() const
    {
        char byte;
        while (read(ends_[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // Wait without waiting: true, and one Open used up, if one is there.
    bool Opened() const
    {
        pollfd ready = {ends_[0], POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0)
            return false;
        Wait();
        return true;
    }
    void Close()
    {
        for (int& end : ends_) {
            if (end >= 0)
                close(end);
            end = -1;
        }
    }

private:
    int ends_[2] = {-1, -1};
    bool ok_ = false;
};

// The child's reports go straight to the terminal, unbuffered.
void Say(const std::string& text)
{
    (void)!write(1, text.data(), text.size());
}

// Polls as a run does and reports every key as "key N" until 'q'; counts
// the rounds without a key in `idleRounds`, if given.
int ReportKeysUntilQ(const Gate& gate, std::atomic<unsigned>* idleRounds = nullptr)
{
    gate.Wait();
    BeginKeyPolling();
    Say("polling\n");
    for (;;) {
        if (!KeyPressed()) {
            if (idleRounds)
                ++*idleRounds;
            usleep(1000);
            continue;
        }
        int key = ReadKey();
        Say("key " + std::to_string(key) + "\n");
        if (key == 'q')
            break;
    }
    EndKeyPolling();
    Say("ended\n");
    gate.Wait();
    return 0;
}

std::vector<int> ReportedKeys(const std::string& output)
{
    std::vector<int> keys;
    std::istringstream lines(WithoutCarriageReturns(output));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("key ", 0) == 0)
            keys.push_back(std::stoi(line.substr(4)));
    }
    return keys;
}

bool InPollingMode(const termios& settings)
{
    return (settings.c_lflag & (ICANON | ECHO)) == 0;
}

// The threads of the session's child besides its main one: its Esc
// watcher, and any a sanitizer keeps.
std::vector<pid_t> OtherThreads(const PtySession& session)
{
    std::vector<pid_t> threads = ThreadsOf(session.Pid());
    std::erase(threads, session.Pid());
    return threads;
}

// The Esc watcher of the session's child, seen from outside. Made once the
// watch runs and before keys are typed; WaitUntilRead(count) returns once
// the watcher has read `count` bytes since then, and waits in poll for
// more or has ended (after a lone Esc): every key typed has its answer.
// False if the child ends first, or after 30 s (which only ends a test
// that failed).
class WatcherSeen {
public:
    explicit WatcherSeen(const PtySession& session)
        : session_(session), bytesRead_(BytesReadBy(session.Pid())), others_(OtherThreads(session).size())
    {}

    bool WaitUntilRead(size_t count) const
    {
        const pid_t child = session_.Pid();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The watcher's state counts only if seen after the last byte was read.
        bool allRead = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (SystemCallOf(child, child) == -2)
                return false;
            if (allRead) {
                const std::vector<pid_t> others = OtherThreads(session_);
                if (others.size() < others_)
                    return true;
                for (pid_t thread : others) {
                    const long call = SystemCallOf(child, thread);
                    if (call == SYS_poll || call == SYS_ppoll)
                        return true;
                }
            }
            allRead = BytesReadBy(child) >= bytesRead_ + count;
            std::this_thread::yield();
        }
        return false;
    }

private:
    const PtySession& session_;
    uint64_t bytesRead_;
    size_t others_;
};

std::string Key(int code)
{
    return "key " + std::to_string(code) + "\r\n";
}

}  // namespace

TEST(KeyboardPty, KeysAndEscapeSequencesComeBackAsSingleCodes)
{
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> keys;
    } cases[] = {
        {"lone Esc", "\x1b", {keyEsc}},
        {"letter", "x", {'x'}},
        {"Up arrow", "\x1b[A", {keySequence + 'A'}},
        {"Ctrl+Right with parameters", "\x1b[1;5C", {keySequence + 'C'}},
        {"Delete", "\x1b[3~", {keySequence + '~'}},
        {"F1 as SS3", "\x1bOP", {keySequence + 'P'}},
        {"F1 on the Linux console", "\x1b[[A", {keySequence + 'A'}},
        {"Alt+x", "\x1bx", {keyAlt + 'x'}},
        {"two Escs at once", "\x1b\x1b", {keyEsc, keyEsc}},
        {"Esc, then an arrow at once", "\x1b\x1b[B", {keyEsc, keySequence + 'B'}},
    };
    Gate gate;
    ASSERT_TRUE(gate.ok());
    PtySession session;
    ASSERT_TRUE(session.Start([&gate] { return ReportKeysUntilQ(gate); }));
    gate.Open();
    ASSERT_TRUE(session.WaitForText("polling\r\n")) << session.Output();

    std::vector<int> allKeys;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case waits for its last key, so no two cases run together.
        ASSERT_TRUE(session.Send(c.bytes));
        ASSERT_TRUE(session.WaitForText(Key(c.keys.back()), 2000)) << session.Output();
        allKeys.insert(allKeys.end(), c.keys.begin(), c.keys.end());
    }
    ASSERT_TRUE(session.Send("q"));
    allKeys.push_back('q');
    ASSERT_TRUE(session.WaitForText("ended\r\n")) << session.Output();
    gate.Open();
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(ReportedKeys(session.Output()), allKeys);
    EXPECT_EQ(session.ExitStatus(), 0);
}

TEST(KeyboardPty, PollingSwitchesOffEchoAndLineModeAndEndingRestoresTheSettings)
{
    Gate gate;
    ASSERT_TRUE(gate.ok());
    PtySession session;
    ASSERT_TRUE(session.Start([&gate] { return ReportKeysUntilQ(gate); }));
    termios before, during, after;
    ASSERT_TRUE(session.ReadSettings(before));
    ASSERT_FALSE(InPollingMode(before));
    gate.Open();
    ASSERT_TRUE(session.WaitForText("polling\r\n")) << session.Output();
    ASSERT_TRUE(session.ReadSettings(during));
    EXPECT_TRUE(InPollingMode(during));
    EXPECT_TRUE(during.c_lflag & ISIG) << "Ctrl-C must still stop the program";

    ASSERT_TRUE(session.Send("q"));
    ASSERT_TRUE(session.WaitForText("ended\r\n")) << session.Output();
    ASSERT_TRUE(session.ReadSettings(after));
    EXPECT_TRUE(SameTerminalSettings(before, after));
    // Typed keys were not echoed while polling.
    EXPECT_EQ(session.Output().find("q\r\n"), std::string::npos) << session.Output();
    gate.Open();
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0);
}

TEST(KeyboardPty, SettingsComeBackWhenAnyFatalSignalEndsTheProgramOrItExitsWhilePolling)
{
    const struct {
        const char* name;
        int signalNumber;  // 0: the child exits on its own
        std::string keys;  // typed to stop it, if any
        bool watching = false;  // Esc watched on its own thread
    } cases[] = {
        {"SIGTERM", SIGTERM, ""},
        {"SIGHUP", SIGHUP, ""},
        {"Ctrl-C", SIGINT, "\x03"},
        {"Ctrl-\\", SIGQUIT, "\x1c"},
        {"SIGPIPE", SIGPIPE, ""},
        {"SIGABRT", SIGABRT, ""},
        {"SIGXFSZ", SIGXFSZ, ""},
        {"SIGUSR1", SIGUSR1, ""},
        {"SIGUSR2", SIGUSR2, ""},
        {"SIGALRM", SIGALRM, ""},
        {"SIGXCPU", SIGXCPU, ""},
        {"SIGVTALRM", SIGVTALRM, ""},
        {"SIGPROF", SIGPROF, ""},
        {"SIGSEGV", SIGSEGV, ""},
        {"SIGBUS", SIGBUS, ""},
        {"SIGFPE", SIGFPE, ""},
        {"SIGILL", SIGILL, ""},
        {"SIGTRAP", SIGTRAP, ""},
        {"SIGSYS", SIGSYS, ""},
        {"exit without ending the polling", 0, "x"},
        {"SIGTERM while Esc is watched", SIGTERM, "", true},
        {"Ctrl-C while Esc is watched", SIGINT, "\x03", true},
        {"exit on Esc without ending the watch", 0, "\x1b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        ASSERT_TRUE(gate.ok());
        PtySession session;
        ASSERT_TRUE(session.Start([&gate, &c] {
            rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            // A test program started in the background inherits SIGINT and
            // SIGQUIT ignored; a program started from a shell prompt does not.
            // The test program's own handlers (the sanitizers') go as well.
            for (int signalNumber = 1; signalNumber < SIGRTMIN; ++signalNumber)
                signal(signalNumber, SIG_DFL);
            gate.Wait();
            BeginKeyPolling();
            if (c.watching)
                WatchForEsc();
            Say("polling\n");
            for (;;) {
                if (c.watching ? EscPressed() : KeyPressed() && ReadKey() == 'x')
                    exit(3);
                usleep(1000);
            }
            return 0;
        }));
        termios before, during, after;
        ASSERT_TRUE(session.ReadSettings(before));
        gate.Open();
        ASSERT_TRUE(session.WaitForText("polling\r\n")) << session.Output();
        ASSERT_TRUE(session.ReadSettings(during));
        ASSERT_TRUE(InPollingMode(during));

        if (c.keys.empty())
            ASSERT_TRUE(session.SendSignal(c.signalNumber));
        else
            ASSERT_TRUE(session.Send(c.keys));
        ASSERT_TRUE(session.WaitForExit());
        if (c.signalNumber)
            EXPECT_TRUE(session.KilledBy(c.signalNumber)) << session.ExitStatus();
        else
            EXPECT_EQ(session.ExitStatus(), 3);
        ASSERT_TRUE(session.ReadSettings(after));
        EXPECT_TRUE(SameTerminalSettings(before, after));
    }
}

TEST(KeyboardPty, AKeyTakenByAnotherReaderMakesReadKeyReturnAtOnce)
{
    Gate gate;
    ASSERT_TRUE(gate.ok());
    PtySession session;
    ASSERT_TRUE(session.Start([&gate] {
        alarm(10);  // a read that waits ends the child instead of the test
        gate.Wait();
        BeginKeyPolling();
        Say("polling\n");
        while (!KeyPressed())
            usleep(1000);
        // Another reader of the terminal (here standard input, the same
        // terminal) takes the byte between the test and the read.
        char stolen;
        (void)!read(0, &stolen, 1);
        int key = ReadKey();
        EndKeyPolling();
        Say("after " + std::string(1, stolen) + ": " + std::to_string(key) + "\n");
        return 0;
    }));
    gate.Open();
    ASSERT_TRUE(session.WaitForText("polling\r\n")) << session.Output();
    ASSERT_TRUE(session.Send("k"));
    ASSERT_TRUE(session.WaitForText("after k: " + std::to_string(keyNone) + "\r\n")) << session.Output();
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0);
}

TEST(KeyboardPty, KeysTypedBeforePollingCanBeDrainedByReading)
{
    // Typed while the terminal was still in line mode, as during the pattern
    // prompts: a finished line, then keys without Enter, Esc among them.
    Gate gate;
    ASSERT_TRUE(gate.ok());
    PtySession session;
    ASSERT_TRUE(session.Start([&gate] {
        Say("typing\n");
        gate.Wait();
        BeginKeyPolling();
        std::string drained = "drained";
        while (KeyPressed()) {
            drained += ' ';
            drained += std::to_string(ReadKey());
        }
        Say(drained + (KeyPressed() ? " still pending\n" : " all\n"));
        EndKeyPolling();
        return 0;
    }));
    ASSERT_TRUE(session.WaitForText("typing\r\n")) << session.Output();
    ASSERT_TRUE(session.Send("xy\nab\x1b"));
    // The echo shows the line discipline holds all of them.
    ASSERT_TRUE(session.WaitForText("xy\r\nab^[")) << session.Output();
    gate.Open();
    ASSERT_TRUE(session.WaitForText("drained 120 121 10 97 98 27 all\r\n")) << session.Output();
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0);
}

TEST(KeyboardPty, TheEscWatchSeesWhatReadingTheKeysWouldHaveSeen)
{
    // The child plays a run: keys typed at the prompts are drained, then the
    // watch starts and the walk is busy with a file; it asks once the file
    // is done.
    const struct {
        const char* name;
        std::string atPrompts;  // typed in line mode, before the watch
        std::string duringFile;
        bool esc;
    } cases[] = {
        {"Esc at the prompts is drained", "\x1b", "", false},
        {"Esc during the file", "", "\x1b", true},
        {"Esc at the prompts and during the file", "a\x1b", "\x1b", true},
        {"a letter, then Esc", "", "x\x1b", true},
        {"an arrow key", "", "\x1b[A", false},
        {"an arrow key, then Esc", "", "\x1b[B\x1b", true},
        {"Alt+x", "", "\x1bx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        ASSERT_TRUE(gate.ok());
        PtySession session;
        ASSERT_TRUE(session.Start([&gate] {
            Say("typing\n");
            gate.Wait();
            BeginKeyPolling();
            while (KeyPressed())
                ReadKey();
            WatchForEsc();
            Say("watching\n");
            gate.Wait();  // the file
            Say(EscPressed() ? "stop\n" : "go on\n");
            EndKeyPolling();
            return 0;
        }));
        ASSERT_TRUE(session.WaitForText("typing\r\n")) << session.Output();
        termios before, after;
        ASSERT_TRUE(session.ReadSettings(before));
        if (!c.atPrompts.empty()) {
            ASSERT_TRUE(session.Send(c.atPrompts));
            ASSERT_TRUE(session.WaitForText("^[")) << session.Output();  // held by the line discipline
        }
        gate.Open();
        ASSERT_TRUE(session.WaitForText("watching\r\n")) << session.Output();
        const WatcherSeen watcher(session);
        ASSERT_TRUE(session.Send(c.duringFile));
        // The file is done once the watcher has read them.
        ASSERT_TRUE(watcher.WaitUntilRead(c.duringFile.size())) << session.Output();
        gate.Open();
        ASSERT_TRUE(session.WaitForText(c.esc ? "stop\r\n" : "go on\r\n")) << session.Output();
        ASSERT_TRUE(session.WaitForExit());
        EXPECT_EQ(session.ExitStatus(), 0);
        ASSERT_TRUE(session.ReadSettings(after));
        EXPECT_TRUE(SameTerminalSettings(before, after));
    }
}

TEST(KeyboardPty, AnEscStillArrivingIsWaitedForNotMissed)
{
    // The walk asks right after the Esc byte came, while the watcher still
    // waits to see whether a sequence follows: the answer is the watcher's.
    // Asked through the gate once the sequences are read, the child says
    // whether it still sees no Esc.
    Gate gate;
    ASSERT_TRUE(gate.ok());
    PtySession session;
    ASSERT_TRUE(session.Start([&gate] {
        gate.Wait();
        BeginKeyPolling();
        WatchForEsc();
        Say("watching\n");
        int asked = 0;
        while (!EscPressed()) {
            ++asked;
            if (gate.Opened())
                Say("no esc yet\n");
        }
        EndKeyPolling();
        Say("esc after asking\n");
        return asked > 0 ? 0 : 1;
    }));
    gate.Open();
    ASSERT_TRUE(session.WaitForText("watching\r\n")) << session.Output();
    const WatcherSeen watcher(session);
    const std::string sequences[] = {"\x1b[A", "\x1bOP"};  // never Esc, though each begins with one
    for (const std::string& sequence : sequences)
        ASSERT_TRUE(session.Send(sequence));
    ASSERT_TRUE(watcher.WaitUntilRead(sequences[0].size() + sequences[1].size())) << session.Output();
    gate.Open();
    ASSERT_TRUE(session.WaitForText("no esc yet\r\n")) << session.Output();
    ASSERT_TRUE(session.Send("\x1b"));
    ASSERT_TRUE(session.WaitForText("esc after asking\r\n")) << session.Output();
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0);
}

TEST(KeyboardPty, ABackgroundJobLeavesTheTerminalAloneAndIsNotStopped)
{
    Gate gate;
    ASSERT_TRUE(gate.ok());
    PtySession session;
    ASSERT_TRUE(session.Start([&gate] {
        Say("ready\n");
        gate.Wait();
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);  // a process group that does not own the terminal
            BeginKeyPolling();
            bool pressed = KeyPressed();
            EndKeyPolling();
            _exit(pressed ? 1 : 0);
        }
        int status = 0;
        waitpid(job, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            kill(job, SIGKILL);
            waitpid(job, &status, 0);
            Say("job stopped\n");
        } else {
            Say("job exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n");
        }
        return 0;
    }));
    ASSERT_TRUE(session.WaitForText("ready\r\n")) << session.Output();
    termios before, after;
    ASSERT_TRUE(session.ReadSettings(before));
    // A whole line is waiting, readable for anyone.
    ASSERT_TRUE(session.Send("k\n"));
    ASSERT_TRUE(session.WaitForText("k\r\n")) << session.Output();
    gate.Open();
    ASSERT_TRUE(session.WaitForText("job exit 0\r\n")) << session.Output();
    ASSERT_TRUE(session.ReadSettings(after));
    EXPECT_TRUE(SameTerminalSettings(before, after));
    ASSERT_TRUE(session.WaitForExit());
}

TEST(KeyboardPty, CtrlZGivesTheShellItsSettingsBackAndPollingResumesOnContinuing)
{
    // The pty child plays a job-control shell: it runs the keyboard user as a
    // foreground job, takes the terminal back when the job stops and hands it
    // over again with SIGCONT, as `bg` and then `fg` do.
    Gate gate;
    ASSERT_TRUE(gate.ok());
    PtySession session;
    ASSERT_TRUE(session.Start([&gate] {
        signal(SIGTTOU, SIG_IGN);  // the shell changes the foreground from the background
        // The job's rounds without a key, which the shell sees as well.
        void* shared =
            mmap(nullptr, sizeof(std::atomic<unsigned>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return 1;
        auto* idleRounds = new (shared) std::atomic<unsigned>(0);
        pid_t job = fork();
        if (job == 0) {
            for (int signalNumber : {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU})
                signal(signalNumber, SIG_DFL);
            setpgid(0, 0);
            while (tcgetpgrp(0) != getpgrp())
                usleep(1000);
            _exit(ReportKeysUntilQ(gate, idleRounds));
        }
        setpgid(job, job);
        tcsetpgrp(0, job);
        int status = 0;
        waitpid(job, &status, WUNTRACED);
        if (!WIFSTOPPED(status)) {
            Say("job was not stopped\n");
            return 1;
        }
        tcsetpgrp(0, getpgrp());
        Say("stopped\n");
        gate.Wait();
        const unsigned roundsWhenStopped = idleRounds->load();
        kill(job, SIGCONT);  // `bg`: the job runs on without the terminal
        // Back in its loop, it has done what it does on going on.
        while (idleRounds->load() == roundsWhenStopped)
            usleep(1000);
        Say("in background\n");
        gate.Wait();
        tcsetpgrp(0, job);  // `fg`
        kill(job, SIGCONT);
        waitpid(job, &status, 0);
        Say("job exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n");
        return 0;
    }));
    termios before, during, stopped, resumed, after;
    ASSERT_TRUE(session.ReadSettings(before));
    gate.Open();
    ASSERT_TRUE(session.WaitForText("polling\r\n")) << session.Output();
    ASSERT_TRUE(session.ReadSettings(during));
    ASSERT_TRUE(InPollingMode(during));

    ASSERT_TRUE(session.Send("\x1a"));
    ASSERT_TRUE(session.WaitForText("stopped\r\n")) << session.Output();
    ASSERT_TRUE(session.ReadSettings(stopped));
    EXPECT_TRUE(SameTerminalSettings(before, stopped));

    gate.Open();
    ASSERT_TRUE(session.WaitForText("in background\r\n")) << session.Output();
    ASSERT_TRUE(session.ReadSettings(stopped));
    EXPECT_TRUE(SameTerminalSettings(before, stopped));

    gate.Open();
    // A key without Enter gets through only if polling mode is back.
    ASSERT_TRUE(session.Send("x"));
    ASSERT_TRUE(session.WaitForText(Key('x'))) << session.Output();
    ASSERT_TRUE(session.ReadSettings(resumed));
    EXPECT_TRUE(SameTerminalSettings(during, resumed));

    ASSERT_TRUE(session.Send("q"));
    ASSERT_TRUE(session.WaitForText("ended\r\n")) << session.Output();
    gate.Open();
    ASSERT_TRUE(session.WaitForText("job exit 0\r\n")) << session.Output();
    ASSERT_TRUE(session.ReadSettings(after));
    EXPECT_TRUE(SameTerminalSettings(before, after));
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0);
}

TEST(Keyboard, WithoutATerminalNoKeyIsEverPressed)
{
    // A child with no controlling terminal and keys on standard input, as
    // when the program runs from a service or in CI with piped answers.
    int keysIn[2], report[2];
    ASSERT_EQ(pipe(keysIn), 0);
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(write(keysIn[1], "x\x1b\n", 3), 3);
    fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        dup2(keysIn[0], 0);
        BeginKeyPolling();
        bool pressed = KeyPressed();
        int key = ReadKey();  // must not wait
        WatchForEsc();
        bool esc = EscPressed();
        EndKeyPolling();
        std::string text = std::to_string(pressed) + " " + std::to_string(key) + " " + std::to_string(esc);
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    std::string text;
    pollfd ready = {report[0], POLLIN, 0};
    char chunk[64];
    ssize_t n;
    while (poll(&ready, 1, 5000) > 0 && (n = read(report[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, size_t(n));
    if (text.empty())
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(report[0]);
    close(keysIn[0]);
    close(keysIn[1]);
    EXPECT_EQ(text, "0 " + std::to_string(keyNone) + " 0");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PtySession, RunsTheRealProgramInAGivenFolder)
{
    TempDir dir;
    WriteFileBytes(dir / "plain.txt", "under a terminal\n");
    PtySession session;
    ASSERT_TRUE(session.StartBrindlemox({"e", "plain.txt", "plain.txt.lzma"}, dir.path()));
    termios before, after;
    ASSERT_TRUE(session.ReadSettings(before));
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0) << session.Output();
    EXPECT_FALSE(ReadFileBytes(dir / "plain.txt.lzma").empty());
    ASSERT_TRUE(session.ReadSettings(after));
    EXPECT_TRUE(SameTerminalSettings(before, after));

    PtySession usage;
    ASSERT_TRUE(usage.StartBrindlemox({}));
    EXPECT_TRUE(usage.WaitForText("\r\nUsage:  lzma <e|d> inputFile outputFile\r\n")) << usage.Output();
    ASSERT_TRUE(usage.WaitForExit());
    EXPECT_EQ(usage.ExitStatus(), 0);
}
