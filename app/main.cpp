#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "app/DispatchCommand.h"
#include "console/ConsoleLines.h"
#include "console/ErrorLines.h"
#include "console/MessageBuffer.h"
#include "platform/ConsoleOnSignal.h"

namespace {

// A program started with standard input, output or error closed would hand
// that number to the next file it opens: the ListFile would then be read as
// the pattern answers, or the console text written into a HitFile. The empty
// device takes each closed number first, so a closed input reads as at its end.
void OpenClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

int main(int argumentCount, char** arguments)
{
    // A write beyond the file-size limit then fails with EFBIG and is
    // reported like a full disk, instead of killing the program.
    signal(SIGXFSZ, SIG_IGN);
    OpenClosedStandardStreams();
    KeepConsoleLinesOnFatalSignal();
    char messageBuffer[messageBufferSize] = {};
    HeldErrorLines errorLines;
    int status;
    // No exception ends the program without its message and status: memory
    // refused is told as the command's own refusal.
    try {
        status = DispatchCommand(argumentCount, arguments, messageBuffer, errorLines);
    } catch (const std::bad_alloc&) {
        errorLines.Add("memory", strerror(ENOMEM));
        status = AppendErrorMessage(messageBuffer, memoryError);
    } catch (const std::exception& failure) {
        errorLines.Add("error", failure.what());
        status = 1;
    }
    fputs(messageBuffer, stdout);
    // The console text must have reached standard output whole: a log on a
    // full disk is no success. (A closed pipe has ended the program already.)
    const std::string refusal = StandardOutputRefusal(true);
    if (!refusal.empty()) {
        if (!errorLines.Holds("standard output"))
            errorLines.Add("standard output", refusal, true);
        status = 1;
    }
    errorLines.Write();
    return status;
}
