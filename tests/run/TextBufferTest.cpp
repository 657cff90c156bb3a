// A text buffer grows without moving its text while its reservation holds
// it, and as a plain mapping where no range could be reserved.
#include "run/TextBuffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/ThreadState.h"

namespace {

// Fills the buffer's new bytes with a pattern that tells every offset apart
// (up to its period) and checks the old ones are still there.
void GrowAndCheck(TextBuffer& buffer, uint64_t capacity, bool expectInPlace)
{
    uint64_t filled = 0;
    for (uint64_t size : {uint64_t(1), uint64_t(5000), uint64_t(1) << 20, (uint64_t(3) << 20) + 7, uint64_t(24) << 20,
                          uint64_t(24) << 20, (uint64_t(40) << 20) + 1}) {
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

bool KernelFillsPages()
{
    const long page = sysconf(_SC_PAGESIZE);
    void* probe = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool fills = madvise(probe, size_t(page), MADV_POPULATE_WRITE) == 0;
    munmap(probe, size_t(page));
    return fills;
}

// The pages of [from, to) of the buffer that are in memory.
size_t ResidentPages(const TextBuffer& buffer, uint64_t from, uint64_t to)
{
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((to - from) / page);
    EXPECT_EQ(mincore(buffer.bytes + from, to - from, resident.data()), 0);
    size_t count = 0;
    for (unsigned char flags : resident)
        count += flags & 1;
    return count;
}

// The threads of this process that are not in `before`.
std::vector<pid_t> ThreadsSince(const std::vector<pid_t>& before)
{
    std::vector<pid_t> started;
    for (pid_t thread : ThreadsOf(getpid())) {
        if (std::find(before.begin(), before.end(), thread) == before.end())
            started.push_back(thread);
    }
    return started;
}

// Returns once the fill waits for the decode to go on (it sleeps between
// looks at the position) or has ended, as has every other thread of
// `started` (a sanitizer starts one of its own with the first thread).
void WaitUntilTheFillWaits(const std::vector<pid_t>& started)
{
    for (pid_t thread : started) {
        for (;;) {
            const long call = SystemCallOf(getpid(), thread);
            if (call == -2 || call == SYS_nanosleep || call == SYS_clock_nanosleep)
                break;
            std::this_thread::yield();
        }
    }
}

// While a decode is followed, the pages of a big commit are filled on a
// thread of their own as the decode goes: every byte written meanwhile
// stays, the pages a little ahead of the decode's position are there, those
// far past it are not.
TEST(TextBuffer, FillsABigCommitAheadOfTheDecodeItFollows)
{
    const uint64_t size = uint64_t(64) << 20, mib = uint64_t(1) << 20;
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    TextBuffer buffer;
    {
        FollowDecode follow(buffer);
        struct Next : DecodeProgress {
            uint64_t last = 0;
        } next;
        next.advanced = [](DecodeProgress& progress, uint64_t complete) {
            static_cast<Next&>(progress).last = complete;
        };
        DecodeProgress* progress = follow.Progress(&next);
        const std::vector<pid_t> threads = ThreadsOf(getpid());
        ASSERT_TRUE(GrowTextBuffer(buffer, size, size));
        ASSERT_NE(buffer.reserved, 0u);
        const std::vector<pid_t> started = ThreadsSince(threads);
        for (uint64_t at = 0; at < 16 * mib; at += 97)
            buffer.bytes[at] = uint8_t(at * 31 + 7);
        progress->advanced(*progress, 16 * mib);
        EXPECT_EQ(next.last, 16 * mib) << "the position is passed on";
        if (KernelFillsPages()) {
            // The fill catches up with the position and its lead, then waits.
            for (int i = 0; i < 2000 && ResidentPages(buffer, 16 * mib, 24 * mib) < 8 * mib / page; ++i)
                usleep(1000);
            EXPECT_EQ(ResidentPages(buffer, 16 * mib, 24 * mib), 8 * mib / page) << "not filled ahead";
            ASSERT_FALSE(started.empty()) << "no fill started";
            WaitUntilTheFillWaits(started);
            EXPECT_EQ(ResidentPages(buffer, 32 * mib, size), 0u) << "filled far past the position";
        }
    }
    EXPECT_FALSE(buffer.ahead) << "the fill outlived the decode";
    for (uint64_t at = 0; at < 16 * mib; at += 97)
        ASSERT_EQ(buffer.bytes[at], uint8_t(at * 31 + 7)) << at;
    FreeTextBuffer(buffer);
}

// Small commits, and any commit of a decode not followed, start no fill.
TEST(TextBuffer, FillsNothingUnlessItIsBigAndFollowed)
{
    const uint64_t size = uint64_t(64) << 20;
    TextBuffer buffer;
    const std::vector<pid_t> threads = ThreadsOf(getpid());
    {
        FollowDecode follow(buffer);
        for (uint64_t grown : {uint64_t(1), uint64_t(50000), uint64_t(6) << 20})
            ASSERT_TRUE(GrowTextBuffer(buffer, grown, size));
        // A fill still at work is a thread; one that has ended left its pages.
        EXPECT_EQ(ThreadsSince(threads).size(), 0u);
        EXPECT_EQ(ResidentPages(buffer, 0, uint64_t(6) << 20), 0u);
    }
    ASSERT_TRUE(GrowTextBuffer(buffer, size, size));
    EXPECT_EQ(ThreadsSince(threads).size(), 0u);
    EXPECT_EQ(ResidentPages(buffer, 0, size), 0u);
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
