#include "report/DecodeCheck.h"

#include <cstdlib>

#include "run/ListedFileDecode.h"

namespace {

// One buffer of the run's own size, reused for every file; pages that no
// decode reaches cost nothing.
constexpr uint64_t checkBufferSize = decodeBufferSize;

uint8_t* CheckBuffer()
{
    static uint8_t* buffer = static_cast<uint8_t*>(malloc(checkBufferSize));
    return buffer;
}

}  // namespace

DecodeCheck CheckListedFile(const std::string& runFolder, const std::string& name)
{
    DecodeCheck check;
    uint8_t* buffer = CheckBuffer();
    if (!buffer)
        return check;
    std::string path = name.empty() || name[0] == '/' || runFolder.empty() ? name : runFolder + "/" + name;
    InputFileStream input;
    ConstructInputFileStream(input);
    DecodedFile decoded;
    int32_t t0;
    if (OpenListedFile(path.c_str(), input, decoded, t0)) {
        uint64_t declaredSize = 0;
        decoded.result = DecodeFileToMemory(input, buffer, checkBufferSize, declaredSize, decoded.deliveredSize);
        CloseListedFile(input, decoded, t0);
    }
    check.checked = true;
    check.opened = decoded.opened;
    check.result = decoded.result;
    check.decodedBytes = decoded.deliveredSize;
    return check;
}

