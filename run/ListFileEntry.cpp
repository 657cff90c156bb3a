/*
 * Builds entries from single bytes, holding the unfinished line between calls.
 */
#include "run/ListFileEntry.h"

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
