#pragma once
#include <cstdint>

// The buffer a decoder working ahead decodes a text into. Its address range
// is reserved once, as large as the largest text, and committed as a text
// grows: growing never moves the text, copies it or makes the kernel remap
// pages (and interrupt the other processors to flush their address caches),
// and a worker that keeps its buffer from file to file finds the pages an
// earlier text touched still there. Under an address-space limit (where a
// reserved range counts as used), or where none can be reserved, the buffer is
// a plain mapping that is remapped larger as it grows.
struct TextBuffer {
    uint8_t* bytes = nullptr;
    uint64_t mapped = 0;    // usable (committed) bytes, the ones a budget counts
    uint64_t reserved = 0;  // the reserved range; 0 for a plain mapping
};

// The committed size GrowTextBuffer gives for a text of `size` bytes: whole
// huge pages (2 MiB), so that the kernel can back them with huge pages (all
// but the first, which a small text would not fill).
uint64_t TextBufferRoom(uint64_t size);

// Makes at least `size` bytes usable, reserving up to `capacity` bytes the
// first time; the text stays where it is whenever the reservation holds it.
// false when the memory is refused (the buffer is then as it was).
bool GrowTextBuffer(TextBuffer& buffer, uint64_t size, uint64_t capacity);

// Gives the whole range back; the buffer is empty afterwards.
void FreeTextBuffer(TextBuffer& buffer);
