// The entries of a ListFile: the same whether its bytes are taken one at a
// time or in blocks, and no line longer than 2048 characters is ever one,
// however long it is.
#include "run/ListFileEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> EntriesInBlocks(const std::string& list, size_t block)
{
    std::vector<std::string> entries;
    ListFileEntryReader reader;
    for (size_t at = 0; at < list.size();) {
        bool completed;
        at += reader.Take(reinterpret_cast<const uint8_t*>(list.data()) + at, std::min(block, list.size() - at),
                          completed);
        if (completed)
            entries.emplace_back(reader.entry());
    }
    return entries;
}

TEST(ListFileEntryReader, BlocksGiveTheEntriesOfSingleBytes)
{
    const std::string longest(2048, 'a'), tooLong(2049, 'b'), far(100000, 'c');
    const struct {
        const char* name;
        std::string list;
        std::vector<std::string> entries;
    } cases[] = {
        {"plain and CRLF", "a.lzma\r\nb.lzma\n", {"a.lzma", "b.lzma"}},
        {"blank lines and a last line without LF", "\n\r\na.lzma\n\nb", {"a.lzma"}},
        {"a CR inside a name is dropped", "a\r.lzma\n", {"a.lzma"}},
        {"2048 characters are an entry", longest + "\n", {longest}},
        {"2049 are not, the next line is", tooLong + "\nb.lzma\n", {"b.lzma"}},
        {"CR bytes do not count", longest + "\r\r\n", {longest}},
        {"a long line, then entries", far + "\r\nx\ny\n", {"x", "y"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListFileEntries(c.list), c.entries) << c.name;
        for (size_t block : {1, 2, 7, 4096, 1 << 20})
            EXPECT_EQ(EntriesInBlocks(c.list, block), c.entries) << c.name << ", blocks of " << block;
    }
}

// A line of 2^32 + 6 characters ending in "a.lzma": a 32-bit count of its
// length would come round to 6 and make it the entry "a.lzma".
TEST(ListFileEntryReader, LineBeyondFourGibibytesIsNoEntry)
{
    ListFileEntryReader reader;
    const std::string zeros(1 << 20, '\0');
    bool completed = false;
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(reader.Take(reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size(), completed), zeros.size());
        ASSERT_FALSE(completed);
    }
    const std::string tail = "a.lzma\nb.lzma\n";
    size_t taken = reader.Take(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(taken, tail.size()) << "the long line made an entry of " << reader.entry();
    EXPECT_STREQ(reader.entry(), "b.lzma");
}

}  // namespace
