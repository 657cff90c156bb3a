#pragma once
#include <cstdio>
#include <cstdlib>

// A broken invariant inside a fuzz target: say which and stop the process, so
// that libFuzzer keeps the input and the replay test fails loudly.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            abort();                                                                                                   \
        }                                                                                                              \
    } while (0)
