#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "lzma/LzmaCoding.h"
#include "platform/WatcherThread.h"

// Fills a buffer's committed pages on a thread of its own, a little ahead
// of a decoder that writes them front to back: the kernel then clears the
// fresh pages there instead of in the decoder's page faults (a tenth of a
// big text's decode). It stays at most a few huge pages beyond the position
// the decode last reported, so pages past the text's end stay untouched.
// The pages keep whatever is written to them meanwhile (MADV_POPULATE_WRITE
// faults them in as a write would, writing nothing). Where the kernel has
// no such advice (before Linux 5.14) it does nothing.
class PagesAhead {
public:
    PagesAhead() = default;
    ~PagesAhead() { Stop(); }
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    // Ends an earlier fill, then fills [start, start + size) of the buffer
    // at `base`, keeping within the lead of the reported position.
    void Fill(uint8_t* base, uint64_t start, uint64_t size);
    // The decode's position: bytes from the buffer's start it has written.
    void Reached(uint64_t position) { reached_.store(position, std::memory_order_relaxed); }
    // Ends the fill where it is and waits for its thread.
    void Stop();

private:
    WatcherThread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> reached_{0};
};

// The buffer a decoder working ahead decodes a text into. Its address range
// is reserved once, as large as the largest text, and committed as a text
// grows: growing never moves the text, copies it or makes the kernel remap
// pages (and interrupt the other processors to flush their address caches),
// and a worker that keeps its buffer from file to file finds the pages an
// earlier text touched still there. Under an address-space limit (where a
// reserved range counts as used), or where none can be reserved, the buffer is
// a plain mapping that is remapped larger as it grows.
//
// While a decode into the buffer is followed (FollowDecode), what a grow
// commits in a reserved range is filled ahead of it (PagesAhead) when it is
// big enough to be worth a thread: a text of 40 MB or 250 MB that is the
// first a worker decodes (one file, or no more files than workers) then
// costs little more page clearing on the decoder's processor than `d`
// does; later texts find the pages already there.
struct TextBuffer {
    uint8_t* bytes = nullptr;
    uint64_t mapped = 0;  // usable (committed) bytes, the ones a budget counts
    uint64_t reserved = 0;  // the reserved range; 0 for a plain mapping
    std::unique_ptr<PagesAhead> ahead;  // while a decode is followed
};

// Follows a decode into the buffer while it lives: its commits are filled
// ahead of the decode, which reports its position through Progress (and
// passes it on to `next`, if given). Made before the decode's first grow;
// the fill stops when it goes.
class FollowDecode {
public:
    explicit FollowDecode(TextBuffer& buffer);
    ~FollowDecode();
    FollowDecode(const FollowDecode&) = delete;
    FollowDecode& operator=(const FollowDecode&) = delete;

    DecodeProgress* Progress(DecodeProgress* next);

private:
    static void Advanced(DecodeProgress& progress, uint64_t complete);

    DecodeProgress progress_{Advanced};  // first, so that the record is the progress
    TextBuffer& buffer_;
    DecodeProgress* next_ = nullptr;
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
