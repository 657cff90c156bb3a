// Every signal that ends a process by default, sent to a run on a terminal
// at a random moment among its hits: the terminal gets its settings back,
// each HitFile holds its head and the run's first records, whole, with
// every hit echoed before the signal, and the program dies of that signal.
// SIGXFSZ is ignored, so a run goes on through it. (Under a sanitizer the
// faults are left out: its runtime reports them itself.)
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>

#include "tests/cli/SearchRunSupport.h"
#include "tests/support/Pty.h"
#include "tests/support/Signals.h"

namespace {

// Every line is a hit of group 1.
const std::string answers = "\n*\n\n\n";
const int listedTimes = 100;

// One file of 768 KiB listed many times, the run outlasting every case, and
// the records one listing of it gives.
struct LongRun {
    SearchRunFolder folder;
    std::string records;  // of one listing
    size_t hitsPerFile = 0;

    LongRun()
    {
        folder.AddFile("big", SampleText(768 << 10, 3));
        ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-1", "big"}, "", folder.dir().path());
        EXPECT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
        folder.WriteList("big.lzma\n");
        ProcessResult once = folder.Run(answers);
        EXPECT_EQ(once.exitStatus, 0);
        std::string hitFile = folder.HitFile(1);
        records = hitFile.substr(HitFileHead().size(), hitFile.size() - HitFileHead().size() - strlen(hitFileFooter));
        hitsPerFile = size_t(std::count(records.begin(), records.end(), '\n'));
        std::string list;
        for (int i = 0; i < listedTimes; ++i)
            list += "big.lzma\n";
        folder.WriteList(list);
    }
};

const LongRun& SharedRun()
{
    static LongRun* run = new LongRun;
    return *run;
}

std::string HitNumber(uint64_t number)
{
    char text[48];
    snprintf(text, sizeof text, "%03lu,%03lu,%03lu ", (unsigned long)(number / 1000000),
             (unsigned long)(number / 1000 % 1000), (unsigned long)(number % 1000));
    return text;
}

// The head, then the complete run's first records, whole; the footer only
// after a run that ended on its own. Returns the records kept.
size_t ExpectHeadAndFirstRecords(const std::string& hitFile, const std::string& fileRecords, bool footer, int k)
{
    SCOPED_TRACE("HitFile " + std::to_string(k));
    const std::string& head = HitFileHead();
    EXPECT_EQ(hitFile.substr(0, head.size()), head);
    std::string records = hitFile.substr(std::min(head.size(), hitFile.size()));
    if (footer) {
        EXPECT_EQ(records.substr(records.size() - std::min(records.size(), strlen(hitFileFooter))), hitFileFooter);
        records.resize(records.size() - std::min(records.size(), strlen(hitFileFooter)));
    }
    if (k > 1 || records.empty()) {
        EXPECT_TRUE(records.empty());
        return 0;
    }
    EXPECT_EQ(records.back(), '\n') << "a record is cut";
    for (size_t at = 0; at < records.size(); at += fileRecords.size()) {
        size_t length = std::min(fileRecords.size(), records.size() - at);
        if (records.compare(at, length, fileRecords, 0, length) != 0) {
            ADD_FAILURE() << "the records from byte " << at << " on are not the run's";
            break;
        }
    }
    return size_t(std::count(records.begin(), records.end(), '\n'));
}

std::vector<int> SignalsToSend()
{
    std::vector<int> signals;
    for (int signalNumber : SignalsThatEndAProcess()) {
        bool fault =
            signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE || signalNumber == SIGILL;
        if (!(fault && BRINDLEMOX_SANITIZED))
            signals.push_back(signalNumber);
    }
    return signals;
}

std::string SignalName(int signalNumber)
{
    if (signalNumber >= SIGRTMIN)
        return "SIGRTMIN" + std::to_string(signalNumber - SIGRTMIN);
    return std::string("SIG") + sigabbrev_np(signalNumber);
}

class SignalDuringRun : public testing::TestWithParam<int> {};

TEST_P(SignalDuringRun, RestoresTheTerminalKeepsWholeRecordsAndDiesOfIt)
{
    const int signalNumber = GetParam();
    const LongRun& run = SharedRun();
    ASSERT_GT(run.hitsPerFile, 5000u);
    // A moment anywhere in the first three files: before the first hit, between
    // files, or among the hits of one.
    std::random_device seed;
    std::mt19937 random(seed());
    uint64_t afterHit = random() % (3 * run.hitsPerFile + 1);
    SCOPED_TRACE(SignalName(signalNumber) + " after hit " + std::to_string(afterHit));

    PtySession pty;
    ASSERT_TRUE(pty.StartBrindlemox({"list.lst"}, run.folder.dir().path(), [] {
        rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // As from a shell prompt: nothing ignored or blocked on the way in.
        for (int inherited = 1; inherited <= SIGRTMAX; ++inherited)
            signal(inherited, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
    }));
    ASSERT_TRUE(pty.WaitForText("Input Master-pattern(hit only 'Enter' to skip): "));
    termios before, during, after;
    ASSERT_TRUE(pty.ReadSettings(before));
    ASSERT_TRUE(pty.Send(answers));
    ASSERT_TRUE(pty.WaitForText("Processing big.lzma ...", 20000));
    ASSERT_TRUE(pty.ReadSettings(during));
    ASSERT_FALSE(SameTerminalSettings(before, during)) << "the run is not polling keys";
    if (afterHit > 0) {
        ASSERT_TRUE(pty.WaitForText(HitNumber(afterHit), 60000));
    }

    ASSERT_TRUE(pty.SendSignal(signalNumber));
    bool ignored = signalNumber == SIGXFSZ;
    if (ignored) {
        ASSERT_TRUE(pty.WaitForText("Processing big.lzma ...", 30000)) << "the run did not go on";
        ASSERT_TRUE(pty.Send("\x1b"));
        ASSERT_TRUE(pty.WaitForExit(60000));
        EXPECT_EQ(pty.ExitStatus(), 0);
    } else {
        ASSERT_TRUE(pty.WaitForExit(30000));
        EXPECT_TRUE(pty.KilledBy(signalNumber)) << pty.ExitStatus();
    }
    ASSERT_TRUE(pty.ReadSettings(after));
    EXPECT_TRUE(SameTerminalSettings(before, after));

    size_t kept = 0;
    for (int k = 1; k <= 4; ++k)
        kept += ExpectHeadAndFirstRecords(run.folder.HitFile(k), run.records, ignored && k == 1, k);
    // Every hit echoed before the signal is in the HitFile (the last may
    // have been echoed just before its record went in).
    EXPECT_GE(kept + 1, afterHit);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringRun, testing::ValuesIn(SignalsToSend()),
                         [](const auto& info) { return SignalName(info.param); });

// With the console in a file, a signal leaves the log at its last whole
// line, holding the echo of every record the HitFile holds (and of at most
// one more, echoed just before the signal came): the log and the HitFiles
// agree on where the run stopped.
TEST(FatalSignalWithConsoleInAFile, LogAgreesWithTheHitFiles)
{
    const LongRun& run = SharedRun();
    const auto dir = run.folder.dir().path();
    WriteFileBytes(dir / "answers", answers);
    // Stopped once the log holds some hits, well before the list ends.
    ProcessResult shell = RunProcess(
        "/bin/sh",
        {"-c",
         ": >log; \"$0\" list.lst <answers >log & while [ \"$(wc -c <log)\" -lt 300000 ]; do sleep 0.01; done; "
         "kill -TERM $!; wait $!; echo $? >status",
         BRINDLEMOX_BINARY},
        "", dir);
    ASSERT_EQ(shell.exitStatus, 0) << shell.err;
    EXPECT_EQ(ReadFileBytes(dir / "status"), "143\n");
    const std::string log = ReadFileBytes(dir / "log");
    ASSERT_FALSE(log.empty()) << ReadFileBytes(dir / "status") << shell.out << shell.err;
    EXPECT_EQ(log.back(), '\n') << "the log ends inside a line";
    size_t echoed = 0;
    for (const auto& line : SplitLines(log)) {
        if (line.size() > 12 && line[3] == ',' && line[7] == ',' && line[11] == ' ')
            ++echoed;
    }
    const std::string hitFile = run.folder.HitFile(1);
    ASSERT_GE(hitFile.size(), HitFileHead().size());
    const size_t records = size_t(std::count(hitFile.begin() + HitFileHead().size(), hitFile.end(), '\n'));
    EXPECT_GT(records, 0u);
    EXPECT_GE(echoed, records);
    EXPECT_LE(echoed, records + 1);
}

TEST(FatalSignals, TheSystemsRangeHasTheSignalsOnceForgotten)
{
    // The oracle itself: these end a process by default on Linux.
    const std::vector<int>& signals = SignalsThatEndAProcess();
    for (int expected : {SIGPWR, SIGSTKFLT, SIGIO, SIGRTMIN, SIGRTMAX, SIGTERM})
        EXPECT_NE(std::find(signals.begin(), signals.end(), expected), signals.end()) << SignalName(expected);
    for (int notFatal : {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP, SIGWINCH, SIGURG})
        EXPECT_EQ(std::find(signals.begin(), signals.end(), notFatal), signals.end()) << SignalName(notFatal);
}

}  // namespace
