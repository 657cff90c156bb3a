#pragma once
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
    const char* entry() const { return entry_; }

private:
    char entry_[longestEntry + 1] = {};
    uint32_t length_ = 0;  // characters of the current line so far, CR not counted
};

// Every entry of a whole ListFile, in order, as the reader gives them.
std::vector<std::string> ListFileEntries(const std::string& listBytes);
