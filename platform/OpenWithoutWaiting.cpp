#include "platform/OpenWithoutWaiting.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int CloseKeepingErrno(int fd)
{
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

}  // namespace

int OpenWithoutWaiting(const char* name, struct stat& info)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    // Of the flags F_SETFL changes, only O_NONBLOCK was given.
    if (fstat(fd, &info) != 0 || fcntl(fd, F_SETFL, 0) == -1)
        return CloseKeepingErrno(fd);
    return fd;
}

int OpenRegularFile(const char* name, struct stat& info)
{
    // A path descriptor opens nothing for reading; it pins the file, which
    // is then looked at and, being regular, opened through it.
    int pinned = open(name, O_PATH | O_CLOEXEC);
    if (pinned < 0)
        return -1;
    if (fstat(pinned, &info) != 0)
        return CloseKeepingErrno(pinned);
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return CloseKeepingErrno(pinned);
    }
    char pinnedName[32];
    snprintf(pinnedName, sizeof pinnedName, "/proc/self/fd/%d", pinned);
    int fd = open(pinnedName, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
        // No /proc: the name again, without waiting, and it must still be
        // the file that was pinned.
        struct stat opened;
        fd = OpenWithoutWaiting(name, opened);
        if (fd >= 0 && (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)) {
            close(fd);
            fd = -1;
            errno = EINVAL;
        }
    }
    if (fd < 0)
        return CloseKeepingErrno(pinned);
    close(pinned);
    return fd;
}
