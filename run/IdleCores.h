#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

// The processors that neither decode nor search, lent to the search of one
// big text so that it runs in stretches side by side. Decodes in flight are
// estimated: every decoding thread that is not searching, as long as files
// are left to decode. Before Start nothing is ever lent.
class IdleCores {
public:
    void Start(unsigned processors, unsigned decoders, size_t files);
    void FileDecoded();
    void SearchBegins();
    void SearchEnds();
    // Up to `wanted` idle processors, perhaps none; each is given back.
    unsigned Borrow(unsigned wanted);
    void GiveBack(unsigned count);

private:
    unsigned Idle() const;  // with mutex_ held

    std::mutex mutex_;
    unsigned processors_ = 0;  // none before Start
    unsigned decoders_ = 0;
    size_t filesToDecode_ = 0;
    unsigned searching_ = 0;
    unsigned lent_ = 0;
};

// Written by the run driver and the search phase, on any thread.
extern IdleCores idleCores;

// Stretches to search a text of n bytes in: one, and one more for each
// idle processor lent (at least 2 MiB of text each). Returns the count and
// sets `borrowed` to the processors to give back.
unsigned SearchStretches(uint32_t n, unsigned& borrowed);
