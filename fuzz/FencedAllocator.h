#pragma once

#include "lzma/LzmaCoding.h"

// Routes the coder's large blocks (the decoder's dictionary, up to 4 GiB as a
// hostile header may ask) to pages of their own, each block ending right at
// an inaccessible page, so that a write past it faults at once. Under
// AddressSanitizer a large block costs a poisoning of its whole shadow on
// every free, which made the decode targets run some 40 inputs a second;
// fenced pages cost only what the decoder touches. Small blocks still go to
// the heap's allocator. For the coding calls' `allocator`.
ISzAlloc* FencedCoderAllocator();
