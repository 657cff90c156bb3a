#pragma once
#include <cstdint>
#include <string>

#include "run/ListedFileDecode.h"  // DecodeResultText, for the pages

// Whether a listed file decodes cleanly, found by decoding it again as the
// run did (the run's console does not say which file failed).
struct DecodeCheck {
    bool checked = false;    // false: not looked at
    bool opened = false;
    int result = 0;          // the coder's result code, 0 for a clean decode
    uint64_t decodedBytes = 0;
};

// name is taken relative to runFolder unless it is absolute.
DecodeCheck CheckListedFile(const std::string& runFolder, const std::string& name);
