#include "run/ListedFileDecode.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/OpenWithoutWaiting.h"

namespace {

ssize_t ReadSome(ListedFileInput& input, void* buffer, size_t size)
{
    const size_t wanted = size;
    size = size_t(std::min<uint64_t>(size, input.left));
    if (size == 0) {
        if (wanted > 0)
            input.endMet = true;
        return 0;
    }
    ssize_t got;
    do {
        got = read(fileno(input.stream.file), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got > 0 && input.left != ~uint64_t(0))
        input.left -= uint64_t(got);
    if (got > 0)
        input.readTotal += uint64_t(got);
    if (got == 0)
        input.endMet = true;
    return got;
}

SRes ReadListedFile(void* self, void* buffer, size_t* size)
{
    auto* input = static_cast<ListedFileInput*>(self);
    if (input->stop && input->stop->load(std::memory_order_relaxed)) {
        *size = 0;
        return SZ_ERROR_READ;
    }
    // May give less than was asked for: the coder takes a short read as it is, and only 0 bytes as
    // the end.
    if (input->startPos < input->startFill) {
        *size = std::min(*size, input->startFill - input->startPos);
        memcpy(buffer, input->start + input->startPos, *size);
        input->startPos += *size;
        return SZ_OK;
    }
    if (*size == 0)
        return SZ_OK;
    // Measuring succeeds even when its read failed; the failure is kept until here, where the
    // decode ends with a read error instead of an early end.
    const ssize_t got = input->startFailed ? -1 : ReadSome(*input, buffer, *size);
    *size = got > 0 ? size_t(got) : 0;
    return got < 0 ? SZ_ERROR_READ : SZ_OK;
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && SameTime(a.modified, b.modified) &&
           SameTime(a.changed, b.changed);
}

FileIdentity IdentityOf(const struct stat& info)
{
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

ListedFileInput::ListedFileInput(const std::atomic<bool>* stop) : stop(stop)
{
    ConstructInputFileStream(stream);
    stream.stream.Read = ReadListedFile;
}

namespace {

// The stream over a descriptor just opened; false, and the descriptor
// closed, when the stream cannot be made.
bool TakeDescriptor(int fd, ListedFileInput& input)
{
    if (fd < 0)
        return false;
    input.stream.file = fdopen(fd, "rb");
    if (input.stream.file)
        return true;
    int error = errno;
    close(fd);
    errno = error;
    return false;
}

}  // namespace

bool OpenListedName(const char* name, ListedFileInput& input, int* error)
{
    struct stat info;
    int fd = OpenWithoutWaiting(name, info);
    if (fd >= 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        fd = -1;
        errno = EISDIR;
    }
    bool opened = TakeDescriptor(fd, input);
    if (error)
        *error = opened ? 0 : errno;
    return opened;
}

bool MeasureListedFile(ListedFileInput& input, DecodedFile& decoded)
{
    struct stat info;
    if (fstat(fileno(input.stream.file), &info) != 0) {
        CloseFile(input.stream);
        return false;
    }
    // A regular file's length is its size (the stream's seek to its end
    // gave no other). The kernel's files (/proc) give 0 whatever they hold,
    // and a FIFO or a device has no size: those are read to their end.
    decoded.compressedLength = S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
    decoded.opened = true;
    decoded.identity = IdentityOf(info);
    input.left = S_ISREG(info.st_mode) && info.st_size > 0 ? uint64_t(info.st_size) : ~uint64_t(0);
    input.readTotal = 0;
    input.endMet = false;
    const ssize_t got = ReadSome(input, input.start, ListedFileInput::startSize);
    input.startFill = got > 0 ? size_t(got) : 0;
    input.startPos = 0;
    input.startFailed = got < 0;
    return true;
}

bool OpenListedFile(const char* name, ListedFileInput& input, DecodedFile& decoded, int32_t& t0)
{
    t0 = ProgramClock();
    struct stat info;
    return TakeDescriptor(OpenRegularFile(name, info), input) && MeasureListedFile(input, decoded);
}

void CloseListedFile(ListedFileInput& input, DecodedFile& decoded, int32_t t0)
{
    CloseFile(input.stream);
    decoded.decodeTicks = ClockSpan(t0, ProgramClock());
}

DecodedFile DecodeOpenedFile(ListedFileInput& input, uint8_t* buffer, uint64_t capacity)
{
    DecodedFile decoded;
    const int32_t t0 = ProgramClock();
    if (!MeasureListedFile(input, decoded))
        return decoded;
    uint64_t declaredSize = 0;
    decoded.result = DecodeFileToMemory(input.stream, buffer, capacity, declaredSize, decoded.deliveredSize);
    decoded.text = buffer;
    NoteInputEnding(input, decoded);
    CloseListedFile(input, decoded, t0);
    return decoded;
}

const char* DecodeResultText(int result)
{
    switch (result) {
    case SZ_OK: return "decodes cleanly";
    case SZ_ERROR_DATA: return "data error";
    case SZ_ERROR_MEM: return "no memory";
    case SZ_ERROR_READ: return "read error";
    case SZ_ERROR_INPUT_EOF: return "ends early";
    // Holds for a buffer of decodeBufferSize; the capacity is not known here.
    case SZ_ERROR_OUTPUT_EOF: return "more than 256 MiB of text";
    default: return "coder error";
    }
}

void NoteInputEnding(const ListedFileInput& input, DecodedFile& decoded)
{
    decoded.inputRead = input.readTotal;
    decoded.inputEnded = input.endMet;
    decoded.containerHead =
        input.startFill < containerHeaderSize || PlausibleContainerHead(input.start, input.startFill);
}

bool PlausibleContainerHead(const uint8_t* bytes, size_t count)
{
    if (count < containerHeaderSize || bytes[0] >= 9 * 5 * 5)
        return false;
    uint32_t dictionary = 0;
    for (int i = 4; i >= 1; --i)
        dictionary = (dictionary << 8) | bytes[i];
    if (dictionary != ~uint32_t(0)) {
        // Rounded up to the next 2^n or 2^n + 2^(n-1): only those stay.
        uint32_t rounded = dictionary - 1;
        rounded |= rounded >> 2;
        rounded |= rounded >> 3;
        rounded |= rounded >> 4;
        rounded |= rounded >> 8;
        rounded |= rounded >> 16;
        if (rounded + 1 != dictionary)
            return false;
    }
    const uint64_t declared = HeaderDeclaredSize(bytes);
    if (declared != ~uint64_t(0) && declared >= (uint64_t(1) << 38))
        return false;
    return count == containerHeaderSize || bytes[containerHeaderSize] == 0;
}

std::string DecodeFailureReason(const DecodedFile& decoded)
{
    const SRes result = decoded.result;
    if (result == SZ_OK)
        return DecodeResultText(result);
    if (result == SZ_ERROR_OUTPUT_EOF)
        return "more than 256 MiB of text: cut";
    if (result == SZ_ERROR_READ)
        return "read error after " + std::to_string(decoded.inputRead) + " bytes";
    if (result == SZ_ERROR_MEM)
        return "no memory";
    // What the coder calls damage is most often a file of another kind.
    if (!decoded.containerHead || result == SZ_ERROR_UNSUPPORTED)
        return "not an .lzma container";
    if (result == SZ_ERROR_INPUT_EOF || (result == SZ_ERROR_DATA && decoded.inputEnded))
        return "cut short after " + std::to_string(decoded.inputRead) + " bytes";
    if (result == SZ_ERROR_DATA)
        return "data error at byte " + std::to_string(decoded.deliveredSize);
    return "coder error " + std::to_string(result);
}
