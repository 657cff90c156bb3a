#pragma once
#include <cstdint>
#include <string>

// The container with its header's size field (bytes 5 to 12, least
// significant first) set to `size`; all ones means no size given.
std::string WithDeclaredSize(std::string container, uint64_t size);
