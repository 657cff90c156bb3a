/*
 * Repeats write from the first byte not yet taken until none is left or a call fails.
 */
#include "platform/WriteAll.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const char* bytes, size_t length, size_t& got)
{
    got = 0;
    while (got < length) {
        ssize_t n = write(fd, bytes + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // write sets no errno when it returns 0.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        got += size_t(n);
    }
    return true;
}
