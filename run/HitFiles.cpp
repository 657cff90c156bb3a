#include "run/HitFiles.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FatalSignals.h"
#include "platform/PlantedLinks.h"
#include "run/NumberFormat.h"
#include "run/RunCounters.h"

HitFile* hitFiles[4];

namespace {

struct Piece {
    const char* bytes;
    size_t length;
};

#define PIECE(text) Piece{text, sizeof(text) - 1}

const Piece hitFileHead[] = {
    PIECE("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"),
    PIECE("<html><head><title>Brindlemox Hits</title>"),
    PIECE("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
    PIECE("</head>"),
    PIECE("<body "),
    PIECE("style=\"background-image: url(./Brindlemox.gif); color: rgb(0, 200, 221); "
          "background-color: rgb(35, 35, 35);\""),
    PIECE("alink=\"#003366\" link=\"#006699\" vlink=\"#003366\">"),
    PIECE("<font color=\"#7788AA\" face=\"Courier New, Courier, mono\">"),
    PIECE("<pre>"),
    PIECE("\r\n"),
};

const Piece hitFileFooter[] = {
    PIECE("</pre>"),
    PIECE("</font>"),
    PIECE("</body>"),
    PIECE("</html>"),
};

#undef PIECE

const char* const hitFileNames[4] = {
    "Brindlemox.hits.pattern1.html",
    "Brindlemox.hits.pattern2.html",
    "Brindlemox.hits.pattern3.html",
    "Brindlemox.hits.pattern4.html",
};

const char* const openFailures[4] = {
    "Brindlemox: Can't open Brindlemox.hits.pattern1.html file.\n",
    "Brindlemox: Can't open Brindlemox.hits.pattern2.html file.\n",
    "Brindlemox: Can't open Brindlemox.hits.pattern3.html file.\n",
    "Brindlemox: Can't open Brindlemox.hits.pattern4.html file.\n",
};

// Hits of a big run arrive by the hundred thousand; a large buffer keeps them
// from costing one write call each.
const size_t hitFileBufferSize = 1 << 20;

// The run's four files, and whether a fatal signal should write each out.
HitFile runHitFiles[4];
std::atomic<bool> runHitFileOpen[4];
bool endHooksRegistered = false;

void TakeWriting(HitFile& file)
{
    while (file.writing.exchange(true, std::memory_order_acquire))
        sched_yield();
}

void LetWriting(HitFile& file)
{
    file.writing.store(false, std::memory_order_release);
}

// Every byte, or false with errno set; `got` counts what went through.
// Async-signal-safe.
bool WriteAll(int fd, const char* bytes, size_t length, size_t& got)
{
    got = 0;
    while (got < length) {
        ssize_t n = write(fd, bytes + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        got += size_t(n);
    }
    return true;
}

// Writes out the buffer's records and then `extra` (a record too long for
// the buffer, with an LF when `newline`). A refused write marks the file
// failed and cuts it back to the records before this write-out, so that it
// never ends in part of a record. Holds the fatal signals and the file's
// writing right meanwhile, so a dying handler neither interrupts the write
// halfway nor writes the same records again.
void WriteOut(HitFile& file, const void* extra = nullptr, size_t extraLength = 0, bool newline = false)
{
    FatalSignalsHeld held;
    TakeWriting(file);
    if (!file.writeError) {
        size_t got[3] = {};
        bool written = WriteAll(file.fd, file.buffer.get(), file.committed.load(), got[0]) &&
                       WriteAll(file.fd, static_cast<const char*>(extra), extraLength, got[1]) &&
                       WriteAll(file.fd, "\n", newline ? 1 : 0, got[2]);
        if (!written) {
            file.writeError = errno;
            off_t end = lseek(file.fd, 0, SEEK_CUR);
            if (end >= 0)
                (void)!ftruncate(file.fd, end - off_t(got[0] + got[1] + got[2]));
        }
    }
    file.committed.store(0, std::memory_order_release);
    LetWriting(file);
}

// Appends one whole record (bytes, then an LF when `newline`).
void AppendRecord(HitFile& file, const void* bytes, size_t length, bool newline)
{
    if (file.writeError)
        return;
    const size_t recordLength = length + (newline ? 1 : 0);
    size_t used = file.committed.load(std::memory_order_relaxed);
    if (recordLength > hitFileBufferSize) {
        WriteOut(file, bytes, length, newline);
        return;
    }
    if (used + recordLength > hitFileBufferSize) {
        WriteOut(file);
        used = 0;
        if (file.writeError)
            return;
    }
    memcpy(file.buffer.get() + used, bytes, length);
    if (newline)
        file.buffer[used + length] = '\n';
    file.committed.store(used + recordLength, std::memory_order_release);
}

void AppendPieces(const Piece* pieces, size_t count, HitFile& file)
{
    for (size_t i = 0; i < count; ++i)
        AppendRecord(file, pieces[i].bytes, pieces[i].length, false);
}

// A fatal signal: the records of every open run HitFile go to disk before
// the program dies. Runs on any thread; waits a little for a write-out the
// program has under way, which holds the signals only on its own thread.
void WriteOutOnFatalSignal()
{
    for (int k = 0; k < 4; ++k) {
        if (!runHitFileOpen[k].load(std::memory_order_acquire))
            continue;
        HitFile& file = runHitFiles[k];
        bool taken = false;
        for (int wait = 0; wait < 2000 && !taken; ++wait) {
            taken = !file.writing.exchange(true, std::memory_order_acquire);
            if (!taken) {
                timespec pause = {0, 1000000};
                nanosleep(&pause, nullptr);
            }
        }
        if (!taken || file.writeError)
            continue;
        size_t got = 0;
        WriteAll(file.fd, file.buffer.get(), file.committed.load(std::memory_order_acquire), got);
    }
}

// The normal end of the process, also after an early return from the run.
void WriteOutAtExit()
{
    for (int k = 0; k < 4; ++k) {
        if (runHitFileOpen[k].load())
            FlushHitFile(runHitFiles[k]);
        // The buffers go with the program's statics; no handler writes them now.
        runHitFileOpen[k].store(false);
    }
}

}  // namespace

void AttachHitFile(HitFile& file, int fd, const char* name)
{
    if (!file.buffer)
        file.buffer.reset(new char[hitFileBufferSize]);  // no need to clear it
    file.fd = fd;
    file.name = name;
    file.committed.store(0);
    file.writeError = 0;
}

bool FlushHitFile(HitFile& file)
{
    if (file.committed.load(std::memory_order_relaxed) != 0)
        WriteOut(file);
    return file.writeError == 0;
}

void CloseHitFile(HitFile& file)
{
    if (file.fd < 0)
        return;
    FlushHitFile(file);
    close(file.fd);
    file.fd = -1;
}

void CloseHitFiles()
{
    for (int k = 0; k < 4; ++k) {
        runHitFileOpen[k].store(false, std::memory_order_release);
        TakeWriting(runHitFiles[k]);  // a dying handler's write-out ends first
        LetWriting(runHitFiles[k]);
        CloseHitFile(runHitFiles[k]);
        hitFiles[k] = nullptr;
    }
}

bool OpenHitFiles()
{
    if (!endHooksRegistered) {
        endHooksRegistered = true;
        atexit(WriteOutAtExit);
        OnFatalSignal(WriteOutOnFatalSignal);
    }
    // Files left from an earlier preparation are finished first.
    CloseHitFiles();
    for (int k = 0; k < 4; ++k) {
        // No signal comes between the file's creation and its head on disk.
        FatalSignalsHeld held;
        int fd = CreateRefusingPlantedLinks(hitFileNames[k]);
        if (fd < 0) {
            printf("%s", openFailures[k]);
            return false;
        }
        HitFile& file = runHitFiles[k];
        AttachHitFile(file, fd, hitFileNames[k]);
        AppendPieces(hitFileHead, sizeof hitFileHead / sizeof hitFileHead[0], file);
        hitFiles[k] = &file;
        runHitFileOpen[k].store(true, std::memory_order_release);
        // The head is on disk before anything else happens.
        if (!FlushHitFile(file)) {
            printf("%s", openFailures[k]);
            return false;
        }
    }
    return true;
}

const char* HitFileWriteFailure()
{
    for (HitFile* file : hitFiles) {
        if (file && file->writeError)
            return file->name;
    }
    return nullptr;
}

void WriteHitRecord(const uint8_t* line, uint32_t length, HitFile* hitFile)
{
    ++RunCounters.hitSequence;
    char number[27];
    printf("%s ", FormatGroupedPadded(RunCounters.hitSequence, number, 10) + 15);
    fwrite(line, 1, length, stdout);
    putchar('\n');
    AppendRecord(*hitFile, line, length, true);
}

void WriteHitFileFooter(HitFile* hitFile)
{
    AppendPieces(hitFileFooter, sizeof hitFileFooter / sizeof hitFileFooter[0], *hitFile);
    FlushHitFile(*hitFile);
}

void EmitHitRecord(void* hitFile, const uint8_t* line, uint32_t length)
{
    WriteHitRecord(line, length, static_cast<HitFile*>(hitFile));
}
