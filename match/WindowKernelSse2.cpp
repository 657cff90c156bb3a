// The window kernel built with 16-byte compares, for every x86-64 processor.
#include "match/WindowKernel.h"

constinit const WindowKernels sse2WindowKernels = KernelsOf<Sse2>();
