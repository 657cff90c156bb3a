#pragma once

// The LZMA SDK's interface types and result codes, for the code that talks
// to the coder.
extern "C" {
#include <Types.h>
}
