#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"
#include "run/ListFileEntry.h"

namespace {

// The ListFile read the plain way: CR bytes dropped, LF ends an entry, empty
// entries and entries of more than 2048 characters skipped, a last line
// without LF left out.
std::vector<std::string> ReferenceEntries(const uint8_t* data, size_t size)
{
    std::vector<std::string> entries;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            if (!current.empty() && current.size() <= ListFileEntryReader::longestEntry)
                entries.push_back(current);
            current.clear();
        } else if (data[i] != '\r') {
            current += char(data[i]);
        }
    }
    return entries;
}

}  // namespace

int FuzzListFile(const uint8_t* data, size_t size)
{
    const std::vector<std::string> expected = ReferenceEntries(data, size);

    // Byte by byte, as the run walks it.
    auto reader = std::make_unique<ListFileEntryReader>();
    size_t taken = 0;
    for (size_t i = 0; i < size; ++i) {
        if (!reader->Take(data[i]))
            continue;
        FUZZ_CHECK(taken < expected.size());
        // A NUL inside a name ends it, as for every file name.
        FUZZ_CHECK(strcmp(reader->entry(), expected[taken].c_str()) == 0);
        FUZZ_CHECK(strlen(reader->entry()) <= ListFileEntryReader::longestEntry);
        ++taken;
    }
    FUZZ_CHECK(taken == expected.size());

    // In blocks, as the walk and the decoders ahead take them, of sizes
    // from the list's own bytes, so that blocks end anywhere.
    reader = std::make_unique<ListFileEntryReader>();
    taken = 0;
    for (size_t at = 0, block = 0; at < size; ++block) {
        const size_t length = std::min<size_t>(size - at, 1 + data[block % size] % 67);
        bool completed;
        const size_t took = reader->Take(data + at, length, completed);
        // An entry ends at its LF; without one the whole block is taken.
        FUZZ_CHECK(completed ? took >= 1 && took <= length && data[at + took - 1] == '\n' : took == length);
        at += took;
        if (!completed)
            continue;
        FUZZ_CHECK(taken < expected.size());
        FUZZ_CHECK(strcmp(reader->entry(), expected[taken].c_str()) == 0);
        ++taken;
    }
    FUZZ_CHECK(taken == expected.size());

    // The whole list at once, as the decoders working ahead get it.
    const std::vector<std::string> entries = ListFileEntries(std::string(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(entries.size() == expected.size());
    for (size_t i = 0; i < entries.size(); ++i)
        FUZZ_CHECK(entries[i] == expected[i].c_str());
    return 0;
}
