#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// C streams over memory, so that the fuzz targets drive the program's real
// file streams (fread, fwrite, ferror) instead of stand-ins.

// A read-only stream over the bytes; empty input reads as an empty file.
// Close it with fclose.
FILE* OpenBytesForReading(const uint8_t* data, size_t size);

// A write destination that takes at most `room` bytes in all and refuses the
// rest, like a medium that fills up. It keeps what it took.
struct CaptureSink {
    uint64_t room = 0;
    std::vector<uint8_t> taken;
    bool refused = false;  // some write was cut short
};

// An unbuffered stream into the sink (so each write reaches it at once, as
// with the program's output files). Close it with fclose before the sink goes.
FILE* OpenCaptureSink(CaptureSink& sink);
