// A text buffer grows without moving its text while its reservation holds
// it, and as a plain mapping where no range could be reserved.
#include "run/TextBuffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// Fills the buffer's new bytes with a pattern that tells every offset apart
// (up to its period) and checks the old ones are still there.
void GrowAndCheck(TextBuffer& buffer, uint64_t capacity, bool expectInPlace)
{
    uint64_t filled = 0;
    for (uint64_t size : {uint64_t(1), uint64_t(5000), uint64_t(1) << 20, (uint64_t(3) << 20) + 7,
                          uint64_t(24) << 20, uint64_t(24) << 20, (uint64_t(40) << 20) + 1}) {
        SCOPED_TRACE(size);
        uint8_t* before = buffer.bytes;
        ASSERT_TRUE(GrowTextBuffer(buffer, size, capacity));
        ASSERT_GE(buffer.mapped, size);
        if (expectInPlace && before) {
            EXPECT_EQ(buffer.bytes, before) << "the text moved";
        }
        for (uint64_t i = 0; i < filled; i += 4093)
            ASSERT_EQ(buffer.bytes[i], uint8_t(i * 31 + 7)) << i;
        for (uint64_t i = filled; i < buffer.mapped; ++i)
            buffer.bytes[i] = uint8_t(i * 31 + 7);
        filled = buffer.mapped;
    }
}

TEST(TextBuffer, GrowsInPlaceWithinItsReservationAndKeepsItsBytes)
{
    TextBuffer buffer;
    const uint64_t capacity = 0x10000001;
    GrowAndCheck(buffer, capacity, true);
    EXPECT_GE(buffer.reserved, TextBufferRoom(capacity));
    // Whole huge pages, and the reservation's last byte is usable.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.bytes) % (2 << 20), 0u);
    ASSERT_TRUE(GrowTextBuffer(buffer, capacity, capacity));
    buffer.bytes[capacity - 1] = 1;
    EXPECT_FALSE(GrowTextBuffer(buffer, buffer.reserved + 1, capacity)) << "past the reservation";
    FreeTextBuffer(buffer);
    EXPECT_EQ(buffer.bytes, nullptr);
    EXPECT_EQ(buffer.mapped, 0u);
}

TEST(TextBuffer, WithoutARangeToReserveGrowsAsAPlainMapping)
{
    // No address space holds a range this large.
    TextBuffer buffer;
    GrowAndCheck(buffer, uint64_t(1) << 62, false);
    EXPECT_EQ(buffer.reserved, 0u);
    FreeTextBuffer(buffer);
    EXPECT_EQ(buffer.bytes, nullptr);
}

// The pages of a big commit are filled on a thread of their own while the
// text is written into them: every byte written stays, and once the fill
// has run every page is there.
TEST(TextBuffer, FillsABigCommitAheadAndKeepsWhatIsWrittenMeanwhile)
{
    const uint64_t size = uint64_t(64) << 20;
    TextBuffer buffer;
    ASSERT_TRUE(GrowTextBuffer(buffer, size, 2 * size));
    ASSERT_NE(buffer.reserved, 0u);
    ASSERT_TRUE(buffer.ahead) << "no fill for a commit of 64 MiB";
    for (uint64_t i = 0; i < size; i += 97)
        buffer.bytes[i] = uint8_t(i * 31 + 7);
    buffer.ahead->Stop();
    for (uint64_t i = 0; i < size; i += 97)
        ASSERT_EQ(buffer.bytes[i], uint8_t(i * 31 + 7)) << i;

    // A fresh commit, left alone: the fill brings in its pages, where the
    // kernel has the advice it uses.
    const uint64_t before = buffer.mapped;
    ASSERT_TRUE(GrowTextBuffer(buffer, 2 * size, 2 * size));
    buffer.ahead->Fill(nullptr, 0);  // waits for the fill of the commit
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident(size / uint64_t(page));
    ASSERT_EQ(mincore(buffer.bytes + before, size, resident.data()), 0);
    void* probe = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool kernelFills = madvise(probe, size_t(page), MADV_POPULATE_WRITE) == 0;
    munmap(probe, size_t(page));
    if (kernelFills) {
        for (size_t i = 0; i < resident.size(); ++i)
            ASSERT_TRUE(resident[i] & 1) << "page " << i << " not filled";
    }
    FreeTextBuffer(buffer);
    EXPECT_FALSE(buffer.ahead);
}

// Small commits start no thread.
TEST(TextBuffer, SmallCommitsAreNotFilledAhead)
{
    TextBuffer buffer;
    for (uint64_t size : {uint64_t(1), uint64_t(50000), uint64_t(6) << 20})
        ASSERT_TRUE(GrowTextBuffer(buffer, size, uint64_t(1) << 30));
    EXPECT_FALSE(buffer.ahead);
    FreeTextBuffer(buffer);
}

TEST(TextBuffer, RoomIsWholeHugePages)
{
    const struct {
        uint64_t size, room;
    } cases[] = {{0, 2 << 20}, {1, 2 << 20}, {2 << 20, 2 << 20}, {(2 << 20) + 1, 4 << 20}, {0x10000001, 0x10200000}};
    for (const auto& c : cases)
        EXPECT_EQ(TextBufferRoom(c.size), c.room) << c.size;
}

}  // namespace
