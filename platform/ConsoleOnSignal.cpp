#include "platform/ConsoleOnSignal.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/FatalSignals.h"
#include "platform/WriteAll.h"

namespace {

// Taken by whoever writes the console's buffer, the stream or a dying
// handler, so that no byte goes out twice.
std::atomic<bool> writing{false};
// Bytes after the last LF of what went out: a line cut by a block's end.
// Written under `writing`.
size_t cutLineBytes = 0;
int refusal = 0;  // written by the stream's writes alone

// Every byte, or as many as the descriptor takes (-1 for none), with errno
// set when it took fewer. Async-signal-safe.
ssize_t WriteToConsole(const char* bytes, size_t length)
{
    size_t got;
    if (WriteAll(STDOUT_FILENO, bytes, length, got) || got > 0)
        return ssize_t(got);
    return -1;  // errno says why
}

// The stream's write: the block is the buffer's (or, for a long write, the
// caller's bytes); what went out leaves the buffer's pending stretch at
// once, before the signals are let through again.
ssize_t WriteConsole(void*, const char* bytes, size_t length)
{
    FatalSignalsHeld held;
    while (writing.exchange(true, std::memory_order_acquire))
        sched_yield();
    const ssize_t written = WriteToConsole(bytes, length);
    if (size_t(written) != length && refusal == 0)
        refusal = errno;
    if (written > 0) {
        const void* lastLf = memrchr(bytes, '\n', size_t(written));
        cutLineBytes =
            lastLf ? size_t(bytes + written - static_cast<const char*>(lastLf) - 1) : cutLineBytes + size_t(written);
        if (bytes == stdout->_IO_write_base)
            stdout->_IO_write_base += written;
    }
    writing.store(false, std::memory_order_release);
    return written;
}

// The buffer's whole lines, at a fatal signal, on whatever thread took it;
// waits a little for a write the stream has under way.
void WriteOutOnFatalSignal()
{
    bool taken = false;
    for (int wait = 0; wait < 2000 && !taken; ++wait) {
        taken = !writing.exchange(true, std::memory_order_acquire);
        if (!taken) {
            timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    if (!taken)
        return;
    const char* start = stdout->_IO_write_base;
    const char* end = stdout->_IO_write_ptr;
    const void* lastLf = start && end > start ? memrchr(start, '\n', size_t(end - start)) : nullptr;
    if (lastLf) {
        WriteToConsole(start, size_t(static_cast<const char*>(lastLf) - start) + 1);
        return;
    }
    // The line that a block's end cut stays unfinished: a file is cut back
    // to the end of the line before it (what went into a pipe is gone).
    struct stat info;
    if (cutLineBytes == 0 || fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const off_t here = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (here >= off_t(cutLineBytes))
        ftruncate(STDOUT_FILENO, here - off_t(cutLineBytes));
}

}  // namespace

int RefusedConsoleWrite()
{
    return refusal;
}

void KeepConsoleLinesOnFatalSignal()
{
    if (isatty(STDOUT_FILENO))
        return;
    cookie_io_functions_t functions = {nullptr, WriteConsole, nullptr, nullptr};
    FILE* console = fopencookie(nullptr, "w", functions);
    if (!console)
        return;  // the console as it was: a signal may cut its last block
    fflush(stdout);
    stdout = console;
    OnFatalSignal(WriteOutOnFatalSignal);
}
