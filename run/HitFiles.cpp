#include "run/HitFiles.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/ConsoleLines.h"
#include "platform/FatalSignals.h"
#include "platform/PlantedLinks.h"
#include "platform/WriteAll.h"

HitFile* hitFiles[patternGroupCount];

namespace {

struct Piece {
    const char* bytes;
    size_t length;
};

#define PIECE(text)                                                                                                    \
    Piece                                                                                                              \
    {                                                                                                                  \
        text, sizeof(text) - 1                                                                                         \
    }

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

// One record: a file that cannot take it all keeps none of it.
const char hitFileFooter[] = "</pre></font></body></html>";

#undef PIECE

const char* const hitFileNames[patternGroupCount] = {
    "Brindlemox.hits.pattern1.html",
    "Brindlemox.hits.pattern2.html",
    "Brindlemox.hits.pattern3.html",
    "Brindlemox.hits.pattern4.html",
};

// Hits of a big run arrive by the hundred thousand; a large buffer keeps them
// from costing one write call each.
const size_t hitFileBufferSize = 1 << 20;

// The run's four files, and whether a fatal signal should write each out.
// Process-wide because the fatal-signal write-out and the exit hook, which
// take no arguments, must reach them; runHitFileOpen alone says which they
// may touch (hitFiles[] may point elsewhere: tests, the report's checks).
HitFile runHitFiles[patternGroupCount];
std::atomic<bool> runHitFileOpen[patternGroupCount];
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

// Appends whole records to the file, or as many of them as it takes: a full
// disk, a quota or a size limit takes the bytes up to its edge, and the file
// is cut back to the end of the last record among them, so that it keeps
// every record that fits and never ends inside one. Each record but the
// footer ends with an LF (a hit line's, or the head's CR LF); the footer is
// the last thing written, so the last LF that went through ends the last
// whole record. False with errno set when the file refused bytes.
// Async-signal-safe.
bool WriteWholeRecords(int fd, const char* bytes, size_t length)
{
    size_t got = 0;
    if (WriteAll(fd, bytes, length, got))
        return true;
    int refusal = errno;
    const void* lastLf = got ? memrchr(bytes, '\n', got) : nullptr;
    size_t kept = lastLf ? size_t(static_cast<const char*>(lastLf) - bytes) + 1 : 0;
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= 0 && got != kept) {
        off_t keptEnd = end - off_t(got - kept);
        if (ftruncate(fd, keptEnd) == 0)
            lseek(fd, keptEnd, SEEK_SET);
    }
    errno = refusal;
    return false;
}

// Writes out the buffer's records and then `extra` (a record too long for
// the buffer, with an LF when `newline`). The first refused write marks the
// file failed: it keeps the whole records that fitted and takes no more.
// Holds the fatal signals and the file's writing right meanwhile, so a dying
// handler neither interrupts the write halfway nor writes the same records
// again.
void WriteOut(HitFile& file, const void* extra = nullptr, size_t extraLength = 0, bool newline = false)
{
    FatalSignalsHeld held;
    TakeWriting(file);
    if (!file.writeError && !WriteWholeRecords(file.fd, file.buffer.get(), file.committed.load()))
        file.writeError = errno;
    if (!file.writeError && extra) {
        // Written as one record: the file is cut back to its start if it does not fit whole.
        size_t got = 0;
        off_t start = lseek(file.fd, 0, SEEK_CUR);
        if (!WriteAll(file.fd, static_cast<const char*>(extra), extraLength, got) ||
            !WriteAll(file.fd, "\n", newline ? 1 : 0, got)) {
            file.writeError = errno;
            if (start >= 0 && ftruncate(file.fd, start) == 0)
                lseek(file.fd, start, SEEK_SET);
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
    for (int k = 0; k < patternGroupCount; ++k) {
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
        WriteWholeRecords(file.fd, file.buffer.get(), file.committed.load(std::memory_order_acquire));
    }
}

// The normal end of the process, also after an early return from the run.
void WriteOutAtExit()
{
    for (int k = 0; k < patternGroupCount; ++k) {
        if (runHitFileOpen[k].load())
            FlushHitFile(runHitFiles[k]);
        // The buffers go with the program's statics; no handler writes them now.
        runHitFileOpen[k].store(false);
    }
}

}  // namespace

bool HoldHitFileBuffer(HitFile& file)
{
    if (!file.buffer)
        file.buffer.reset(new (std::nothrow) char[hitFileBufferSize]);  // no need to clear it
    return file.buffer != nullptr;
}

void AttachHitFile(HitFile& file, int fd, const char* name)
{
    if (!HoldHitFileBuffer(file))
        throw std::bad_alloc();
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
    for (int k = 0; k < patternGroupCount; ++k) {
        runHitFileOpen[k].store(false, std::memory_order_release);
        TakeWriting(runHitFiles[k]);  // a dying handler's write-out ends first
        LetWriting(runHitFiles[k]);
        CloseHitFile(runHitFiles[k]);
        hitFiles[k] = nullptr;
    }
}

bool OpenHitFiles(HitFileOpenFailure* failure)
{
    HitFileOpenFailure ignored;
    HitFileOpenFailure& openFailure = failure ? *failure : ignored;
    if (!endHooksRegistered) {
        endHooksRegistered = true;
        atexit(WriteOutAtExit);
        OnFatalSignal(WriteOutOnFatalSignal);
    }
    // Files left from an earlier preparation are finished first.
    CloseHitFiles();
    for (int k = 0; k < patternGroupCount; ++k) {
        HitFile& file = runHitFiles[k];
        // Its buffer first: a file that is created gets its head.
        if (!HoldHitFileBuffer(file)) {
            openFailure = {hitFileNames[k], ENOMEM};
            PrintLine(stdout, cantOpenLine, hitFileNames[k]);
            return false;
        }
        // No signal comes between the file's creation and its head on disk.
        FatalSignalsHeld held;
        int fd = CreateRefusingPlantedLinks(hitFileNames[k]);
        if (fd < 0) {
            openFailure = {hitFileNames[k], errno};
            PrintLine(stdout, cantOpenLine, hitFileNames[k]);
            return false;
        }
        AttachHitFile(file, fd, hitFileNames[k]);
        AppendPieces(hitFileHead, sizeof hitFileHead / sizeof hitFileHead[0], file);
        hitFiles[k] = &file;
        runHitFileOpen[k].store(true, std::memory_order_release);
        // The head is on disk before anything else happens.
        if (!FlushHitFile(file)) {
            openFailure = {hitFileNames[k], file.writeError};
            PrintLine(stdout, cantOpenLine, hitFileNames[k]);
            return false;
        }
    }
    return true;
}

const char* WriteOutHitFiles()
{
    const char* refused = nullptr;
    for (HitFile* file : hitFiles) {
        if (file && !FlushHitFile(*file) && !refused)
            refused = file->name;
    }
    return refused;
}

void WriteHitRecord(uint64_t number, const uint8_t* line, uint32_t length, HitFile* hitFile)
{
    PrintHitEcho(stdout, number, line, length);
    AppendRecord(*hitFile, line, length, true);
}

void WriteHitFileFooter(HitFile* hitFile)
{
    AppendRecord(*hitFile, hitFileFooter, sizeof hitFileFooter - 1, false);
    FlushHitFile(*hitFile);
}

std::string HitFileHeadText()
{
    std::string head;
    for (const Piece& piece : hitFileHead)
        head.append(piece.bytes, piece.length);
    return head;
}
