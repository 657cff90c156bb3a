#pragma once
#include <cstdint>

// What this process may use of the machine, read afresh at each call.

// Processors this process may run on (its affinity set); 1 when it cannot
// be told.
unsigned AvailableProcessors();

// Bytes of memory this process may still take: the tightest of the machine's
// physical memory, the address-space and data limits (less what the process
// has mapped already) and its control group's memory.max (less what the
// group uses). 0 when nothing more can be counted on.
uint64_t AvailableMemory();

// Whether an address-space limit (ulimit -v) binds this process: under one,
// address space reserved but never used counts as much as memory in use.
bool AddressSpaceLimited();

// File descriptors this process may still open under its limit.
uint64_t AvailableDescriptors();

// Whether the processor runs AVX2 instructions (and the bit count, which every
// AVX2 processor has). Asked once: it cannot change
// while the process runs.
bool ProcessorHasAvx2();
