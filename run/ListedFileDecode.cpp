#include "run/ListedFileDecode.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/Clock.h"

bool IsListableFile(const char* name)
{
    struct stat info;
    return stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

DecodedFile DecodeListedFile(const char* name, InputFileStream& input, OutputFileStream& output,
                             uint8_t* memory, uint64_t capacity)
{
    DecodedFile decoded;
    int32_t t0 = ProgramClock();
    if (!IsListableFile(name) || OpenInputFile(input, name) != 0)
        return decoded;
    decoded.opened = true;
    GetFileLength(input, decoded.compressedLength);
    uint64_t declaredSize = 0;
    if (memory) {
        decoded.result = DecodeFileToMemory(input, memory, capacity, declaredSize, decoded.deliveredSize);
        decoded.text = memory;
    } else {
        decoded.result = DecodeFile(output, input, declaredSize, decoded.deliveredSize);
        decoded.text = decodeBuffer;
    }
    CloseFile(input);
    decoded.decodeTicks = ClockSpan(t0, ProgramClock());
    return decoded;
}

uint64_t DecodedSizeBound(const char* name, uint64_t capacity)
{
    uint8_t header[containerHeaderSize];
    if (!IsListableFile(name))
        return 0;
    FILE* file = fopen(name, "rb");
    if (!file)
        return 0;
    size_t got = fread(header, 1, sizeof header, file);
    fclose(file);
    if (got < sizeof header)
        return 0;  // the decode ends in the header: nothing is placed
    uint64_t declared = HeaderDeclaredSize(header);
    return declared < capacity ? declared : capacity;
}
