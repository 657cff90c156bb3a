#include "fuzz/MemoryFiles.h"

#include <sys/types.h>

namespace {

ssize_t WriteToSink(void* cookie, const char* bytes, size_t size)
{
    auto* sink = static_cast<CaptureSink*>(cookie);
    uint64_t left = sink->room - sink->taken.size();
    size_t taken = size <= left ? size : size_t(left);
    sink->taken.insert(sink->taken.end(), bytes, bytes + taken);
    if (taken < size)
        sink->refused = true;
    // A cookie reports a failed write as 0 bytes written (not -1, which the C
    // library counts as if the whole write had gone through).
    return ssize_t(taken);
}

}  // namespace

FILE* OpenBytesForReading(const uint8_t* data, size_t size)
{
    if (size == 0)
        return fopen("/dev/null", "rb");
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

FILE* OpenCaptureSink(CaptureSink& sink)
{
    cookie_io_functions_t functions = {};
    functions.write = WriteToSink;
    FILE* file = fopencookie(&sink, "wb", functions);
    if (file)
        setvbuf(file, nullptr, _IONBF, 0);
    return file;
}
