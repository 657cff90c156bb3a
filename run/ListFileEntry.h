#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Splits the bytes of a ListFile into entries, one byte at a time: CR bytes
// are dropped, LF ends an entry, empty lines and lines of more than 2048
// characters are skipped, and a last line without LF never completes.
class ListFileEntryReader {
public:
    static constexpr uint32_t longestEntry = 2048;

    // Takes the next byte; true when it completed an entry, which entry()
    // then holds, NUL-terminated, until the next byte is taken.
    bool Take(uint8_t byte);
    // Takes bytes from `bytes` as Take does, up to the first that completes an
    // entry (then `completed` is true) or all `count` of them; returns how
    // many it took. The rest of a line too long to be an entry is passed over
    // at once, so a list of long lines is walked at the speed of reading it.
    size_t Take(const uint8_t* bytes, size_t count, bool& completed);
    const char* entry() const { return entry_; }

private:
    char entry_[longestEntry + 1] = {};
    // Characters of the current line so far, CR not counted; 64-bit, so that
    // no line is ever long enough to wrap it back into an entry's length.
    uint64_t length_ = 0;
};

// Every entry of a whole ListFile, in order, as the reader gives them.
std::vector<std::string> ListFileEntries(const std::string& listBytes);
