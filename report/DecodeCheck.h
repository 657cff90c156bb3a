#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WorkerPool.h"
#include "run/ListedFileDecode.h"  // DecodeResultText, for the pages

// Whether a listed file decodes cleanly, found by decoding it again as the
// run did (the run's console does not say which file failed).
struct DecodeCheck {
    bool checked = false;  // false: not looked at
    bool opened = false;  // false: the file could not be opened here
    int result = 0;  // the coder's result code, 0 for a clean decode
    uint64_t decodedBytes = 0;
    double seconds = 0;  // the decode's time here, from opening to closing the file
    bool byRun = false;  // clean because the run says so, not decoded again
};

// The decoded text of the index'th path, handed over on the thread that
// decoded it, before its buffer takes the next file.
using DecodedText = std::function<void(size_t index, std::string_view text)>;

// Checks every path whose `wanted` is true (the others stay not checked),
// on as many of the pool's threads as it has processors and as the memory
// allows (each holds one decoded text, up to the run's 256 MiB), and gives
// each decoded text to `decoded`. `progress` is called now and then from the
// calling thread with the files done and the bytes of text decoded so far.
// What `decoded` throws on a worker is thrown here, once every worker ended.
std::vector<DecodeCheck> CheckListedFiles(const std::vector<std::string>& paths, const std::vector<bool>& wanted,
                                          const DecodedText& decoded, WorkerPool& pool,
                                          const std::function<void(size_t, uint64_t)>& progress);
