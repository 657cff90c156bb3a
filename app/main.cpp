#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/DispatchCommand.h"
#include "app/MessageBuffer.h"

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
    char messageBuffer[messageBufferSize] = {};
    int status = DispatchCommand(argumentCount, arguments, messageBuffer);
    fputs(messageBuffer, stdout);
    return status;
}
