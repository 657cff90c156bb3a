/*
 * Writes error lines and notes straight to standard error's descriptor, flushing standard output
 * first so that the two keep their order on a shared terminal. Whether a line is wanted is asked
 * of the descriptors at the moment of writing, so held lines are judged when they are written, not
 * when they are added. The remaining functions put a refused write or an errno into words.
 */
#include "console/ErrorLines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ConsoleOnSignal.h"

namespace {

// Device and inode together identify a file. A descriptor that fstat refuses, such as a closed
// one, counts as a different file, so ErrorLinesWanted then says yes.
bool SameFile(int a, int b)
{
    struct stat first, second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void WriteLine(const std::string& line)
{
    fflush(stdout);
    const char* bytes = line.data();
    size_t left = line.size();
    while (left > 0) {
        // A write may take only part of the line, or be interrupted before it takes any; both go
        // round again. Any other failure drops the rest silently.
        ssize_t n = write(STDERR_FILENO, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        left -= size_t(n);
    }
}

std::string ErrorLine(const std::string& name, const std::string& reason)
{
    return "brindlemox: " + name + ": " + reason + "\n";
}

}  // namespace

bool ErrorLinesWanted()
{
    return isatty(STDOUT_FILENO) || !SameFile(STDOUT_FILENO, STDERR_FILENO);
}

void WriteErrorLine(const std::string& name, const std::string& reason)
{
    if (ErrorLinesWanted())
        WriteLine(ErrorLine(name, reason));
}

void WriteErrorLineAlways(const std::string& name, const std::string& reason)
{
    WriteLine(ErrorLine(name, reason));
}

void HeldErrorLines::Write()
{
    for (const Line& line : lines) {
        if (line.always)
            WriteErrorLineAlways(line.name, line.reason);
        else
            WriteErrorLine(line.name, line.reason);
    }
    lines.clear();
}

void WriteTerminalNote(const std::string& line)
{
    if (isatty(STDERR_FILENO))
        WriteLine(line);
}

std::string StandardOutputRefusal(bool flush)
{
    int flushError = 0;
    errno = 0;
    if (flush && fflush(stdout) != 0)
        flushError = errno;
    // The stream's error flag stays set, so a write refused earlier is found even when nothing is
    // flushed here.
    if (!ferror(stdout))
        return "";
    const int error = RefusedConsoleWrite() != 0 ? RefusedConsoleWrite() : flushError;
    return error != 0 ? ReasonOf(error) : "a write was refused";
}

std::string ReasonOf(int error)
{
    if (error == EMFILE || error == ENFILE)
        return "no file descriptor left";
    return strerror(error);
}
