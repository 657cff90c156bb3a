#pragma once
#include <cstddef>

// Writes every byte to the descriptor, going on after an interrupted or a
// short write. False, with errno set, when it takes fewer (a write of
// nothing is ENOSPC); `got` counts what went through. Async-signal-safe.
bool WriteAll(int fd, const char* bytes, size_t length, size_t& got);
