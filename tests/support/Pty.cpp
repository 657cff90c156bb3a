/*
 * Runs a child on a new pseudo-terminal and lets a test type to it, read its output and see how it
 * ended. Every start goes through StartChild, which forks and then holds both ends of the terminal
 * open in the parent. Because the parent holds the far side too, the child's exit brings no end of
 * file, so the waiting methods alternate short reads with Reap, which records the wait status.
 * Output gathers in one buffer, which WaitForText searches from the end of its last match.
 */
#include "tests/support/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so 0.9 ms left counts as 0 and ends the wait. The result is
// never negative, since poll takes a negative time-out as endless.
int MillisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

}  // namespace

PtySession::~PtySession()
{
    if (running_) {
        kill(child_, SIGKILL);
        Reap(true);
    }
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
}

bool PtySession::StartChild(const std::function<void()>& body)
{
    // child_ keeps its value after the child has ended, so a session serves one child only.
    if (child_ >= 0)
        return false;
    // Unwritten output of the test program would otherwise be written twice.
    fflush(stdout);
    fflush(stderr);
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, size_.ws_col ? &size_ : nullptr);
    if (child < 0)
        return false;
    if (child == 0) {
        body();
        // Reached only if body returns: the forked copy must not run on into the test program's
        // code.
        _exit(127);
    }
    master_ = master;
    child_ = child;
    running_ = true;
    // ReadAvailable reads until nothing is left and Send polls for room, so both need a master
    // that gives EAGAIN instead of blocking.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    const char* slaveName = ptsname(master_);
    // O_NOCTTY keeps this terminal from becoming the test program's own controlling terminal.
    if (slaveName)
        slave_ = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    return slave_ >= 0;
}

bool PtySession::Start(const std::function<int()>& child)
{
    return StartChild([&child] {
        int status = child();
        fflush(stdout);
        _exit(status);
    });
}

bool PtySession::StartProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::filesystem::path& workingDir, const std::function<void()>& inChild)
{
    return StartChild([&] {
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
            _exit(126);
        if (inChild)
            inChild();
        // Only the terminal: a descriptor the test program inherited would
        // change the program's run (RunProcess does the same).
        close_range(3, ~0U, 0);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    });
}

bool PtySession::StartBrindlemox(const std::vector<std::string>& args, const std::filesystem::path& workingDir,
                                 const std::function<void()>& inChild)
{
    return StartProgram(BRINDLEMOX_BINARY, args, workingDir, inChild);
}

bool PtySession::SetWindowSize(unsigned short columns, unsigned short rows)
{
    size_.ws_col = columns;
    size_.ws_row = rows;
    return master_ < 0 || ioctl(master_, TIOCSWINSZ, &size_) == 0;
}

bool PtySession::Send(const std::string& bytes)
{
    size_t written = 0;
    while (master_ >= 0 && written < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The terminal has no room now. Each such wait lasts up to one second, and a send that
            // then fails may already have typed part of the bytes.
            pollfd room = {master_, POLLOUT, 0};
            if (poll(&room, 1, 1000) <= 0)
                return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return written == bytes.size();
}

// Reads what the terminal has, waiting up to timeoutMs for the first byte.
// Returns whether anything was read.
bool PtySession::ReadAvailable(int timeoutMs)
{
    if (master_ < 0)
        return false;
    pollfd ready = {master_, POLLIN, 0};
    int count = poll(&ready, 1, timeoutMs);
    if (count <= 0 || !(ready.revents & POLLIN))
        return false;
    bool got = false;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(master_, chunk, sizeof chunk);
        if (n > 0) {
            output_.append(chunk, size_t(n));
            got = true;
        } else if (!(n < 0 && errno == EINTR)) {
            // EAGAIN, end of file or another error ends the loop; bytes read before it still
            // count.
            break;
        }
    }
    return got;
}

void PtySession::Reap(bool block)
{
    if (!running_)
        return;
    int status = 0;
    pid_t done;
    do {
        // With WNOHANG a child that still runs gives 0, which leaves running_ set.
        done = waitpid(child_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == child_) {
        waitStatus_ = status;
        running_ = false;
    }
}

bool PtySession::WaitForText(const std::string& text, int timeoutMs)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool childGone = false;
    for (;;) {
        size_t found = output_.find(text, searchFrom_);
        if (found != std::string::npos) {
            // With output "a> b> " and text "> ", the match at 1 moves searchFrom_ to 3, so the
            // next call finds the one at 4.
            searchFrom_ = found + text.size();
            return true;
        }
        int left = MillisecondsLeft(deadline);
        if (childGone || left == 0)
            return false;
        // Slices of at most 20 ms let the exit of a silent child be noticed long before the
        // deadline.
        if (!ReadAvailable(left > 20 ? 20 : left)) {
            Reap(false);
            // A child that has ended and left nothing unread prints no more.
            if (!running_)
                childGone = !ReadAvailable(50);
        }
    }
}

bool PtySession::WaitForExit(int timeoutMs)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running_) {
        int left = MillisecondsLeft(deadline);
        if (left == 0) {
            kill(child_, SIGKILL);
            Reap(true);
            return false;
        }
        // Reading goes on during the wait, as a child blocked on a full terminal could not end.
        ReadAvailable(left > 20 ? 20 : left);
        Reap(false);
    }
    // What the child wrote just before it ended may still be on its way.
    while (ReadAvailable(50)) {
    }
    return true;
}

int PtySession::ExitStatus() const
{
    if (running_)
        return -1;
    if (WIFEXITED(waitStatus_))
        return WEXITSTATUS(waitStatus_);
    if (WIFSIGNALED(waitStatus_))
        return 128 + WTERMSIG(waitStatus_);
    return -1;
}

bool PtySession::KilledBy(int signalNumber) const
{
    return !running_ && WIFSIGNALED(waitStatus_) && WTERMSIG(waitStatus_) == signalNumber;
}

bool PtySession::SendSignal(int signalNumber) const
{
    // Once the child is reaped its id may pass to another process, so running_ is checked first.
    return running_ && kill(child_, signalNumber) == 0;
}

bool PtySession::ReadSettings(termios& settings) const
{
    return slave_ >= 0 && tcgetattr(slave_, &settings) == 0;
}

bool SameTerminalSettings(const termios& a, const termios& b)
{
    // Compared field by field, so that padding bytes cannot make equal settings differ.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

std::string WithoutCarriageReturns(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // CR CR LF becomes CR LF, and a CR with no LF right after it stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        plain += text[i];
    }
    return plain;
}
