#include "run/ListFileEntry.h"

#include <cstring>

bool ListFileEntryReader::Take(uint8_t byte)
{
    if (byte == '\n') {
        bool complete = length_ >= 1 && length_ <= longestEntry;
        if (complete)
            entry_[length_] = '\0';
        length_ = 0;
        return complete;
    }
    if (byte != '\r') {
        // Counting goes on past the limit: a line of 2049 characters stores 2048 and is still
        // known as too long at its LF.
        if (length_ < longestEntry)
            entry_[length_] = char(byte);
        ++length_;
    }
    return false;
}

size_t ListFileEntryReader::Take(const uint8_t* bytes, size_t count, bool& completed)
{
    completed = false;
    size_t taken = 0;
    while (taken < count) {
        if (length_ > longestEntry) {
            // Whatever follows up to the LF cannot make the line an entry.
            const void* lf = memchr(bytes + taken, '\n', count - taken);
            const size_t skipped = lf ? size_t(static_cast<const uint8_t*>(lf) - (bytes + taken)) : count - taken;
            length_ += skipped;
            taken += skipped;
            if (!lf)
                break;
        }
        if (Take(bytes[taken++])) {
            completed = true;
            break;
        }
    }
    return taken;
}

std::vector<std::string> ListFileEntries(const std::string& listBytes)
{
    std::vector<std::string> entries;
    ListFileEntryReader reader;
    for (char byte : listBytes) {
        if (reader.Take(uint8_t(byte)))
            entries.emplace_back(reader.entry());
    }
    return entries;
}
