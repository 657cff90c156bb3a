// The window kernel built with 32-byte compares; this file alone is compiled
// with -mavx2, and its code runs only where ProcessorHasAvx2().
#include "match/WindowKernel.h"

constinit const WindowKernels avx2WindowKernels = KernelsOf<Avx2>();
