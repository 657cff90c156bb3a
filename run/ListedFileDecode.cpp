#include "run/ListedFileDecode.h"

#include <cstdio>

#include "platform/Clock.h"

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

FileIdentity IdentityOf(const struct stat& info)
{
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool IsListableFile(const char* name)
{
    struct stat info;
    return stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

bool OpenListedFile(const char* name, InputFileStream& input, DecodedFile& decoded, int32_t& t0)
{
    t0 = ProgramClock();
    if (!IsListableFile(name) || OpenInputFile(input, name) != 0)
        return false;
    struct stat info;
    if (fstat(fileno(input.file), &info) != 0 || !S_ISREG(info.st_mode)) {
        CloseFile(input);
        return false;
    }
    // A regular file always has a length; one that cannot be measured cannot
    // be read either.
    if (GetFileLength(input, decoded.compressedLength) != 0) {
        CloseFile(input);
        return false;
    }
    decoded.opened = true;
    decoded.identity = IdentityOf(info);
    return true;
}

void CloseListedFile(InputFileStream& input, DecodedFile& decoded, int32_t t0)
{
    CloseFile(input);
    decoded.decodeTicks = ClockSpan(t0, ProgramClock());
}

DecodedFile DecodeListedFile(const char* name, InputFileStream& input, uint8_t* buffer, uint64_t capacity)
{
    DecodedFile decoded;
    int32_t t0;
    if (!OpenListedFile(name, input, decoded, t0))
        return decoded;
    uint64_t declaredSize = 0;
    decoded.result = DecodeFileToMemory(input, buffer, capacity, declaredSize, decoded.deliveredSize);
    decoded.text = buffer;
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
    case SZ_ERROR_OUTPUT_EOF: return "more than 256 MiB of text";
    default: return "coder error";
    }
}
