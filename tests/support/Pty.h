#pragma once
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A child process whose controlling terminal is a fresh pseudo-terminal. The
// test plays the person at the keyboard: it types bytes, waits for text on the
// screen and looks at the terminal's settings while the child runs and after
// it has gone. The test keeps the terminal's far side open, so the settings a
// child leaves behind (even one killed by a signal) can still be read.
class PtySession {
public:
    PtySession() = default;
    ~PtySession();  // kills a child that is still running
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Runs `child` in the forked process, with the terminal as its standard
    // input, output and error; its return value is the exit status. Output
    // from the child should go out unbuffered (write, or fflush after printf):
    // its stdout buffer was set up by the test program.
    bool Start(const std::function<int()>& child);
    // Runs a program in `workingDir` (empty: the current folder). `inChild`,
    // if given, runs in the child just before the program starts (limits,
    // signal dispositions).
    bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& workingDir = {}, const std::function<void()>& inChild = {});
    bool StartBrindlemox(const std::vector<std::string>& args, const std::filesystem::path& workingDir = {},
                         const std::function<void()>& inChild = {});

    // The terminal's size: before Start, the size it starts with; while the
    // child runs, a resize (the child gets SIGWINCH). Unset, it is 0 by 0.
    bool SetWindowSize(unsigned short columns, unsigned short rows = 24);

    // Types the bytes (keys, or answers ending in "\n").
    bool Send(const std::string& bytes);
    // Reads output until `text` appears after the end of the previous match,
    // so waiting twice for the same text waits for two of them. The time-outs
    // only end a test that failed: they are long enough for a sanitized
    // build on a loaded machine (5 s was not, under ThreadSanitizer).
    bool WaitForText(const std::string& text, int timeoutMs = 30000);
    // Reads the rest of the output until the child has ended; on time-out the
    // child is killed and false returned.
    bool WaitForExit(int timeoutMs = 30000);

    // Everything the child printed so far, as the terminal sent it (line ends
    // as CR LF, typed answers echoed).
    const std::string& Output() const { return output_; }
    // Exit code, or 128 + signal number when killed (as ProcessResult has it).
    int ExitStatus() const;
    bool KilledBy(int signalNumber) const;
    pid_t Pid() const { return child_; }
    bool SendSignal(int signalNumber) const;

    // The terminal's settings as the child sees them.
    bool ReadSettings(termios& settings) const;

private:
    bool StartChild(const std::function<void()>& body);
    bool ReadAvailable(int timeoutMs);
    void Reap(bool block);

    winsize size_{};
    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    bool running_ = false;
    int waitStatus_ = 0;
    std::string output_;
    size_t searchFrom_ = 0;
};

// The fields that make up a terminal's behaviour.
bool SameTerminalSettings(const termios& a, const termios& b);

// Output with the terminal's CR LF line ends turned back into LF.
std::string WithoutCarriageReturns(const std::string& text);
