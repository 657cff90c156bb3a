// The ring of slots between the workers ahead and the walk: every entry
// reaches the walk once, in order, with its own name and result, however
// few the slots; no worker starts an entry further ahead than the bound;
// and no wait outlives its cause (the list's end, the result, the end of
// the work).
#include "run/EntrySlots.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;

std::string Name(size_t index)
{
    std::string name = std::to_string(index);
    name.insert(name.begin(), 'e');
    return name;
}

// A ListFile of `count` entries e0, e1, ..., open for as long as it lives.
class NamedList {
public:
    explicit NamedList(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            text_ += Name(i) + "\n";
        WriteFileBytes(dir_ / "list.lst", text_);
        descriptor_ = open((dir_ / "list.lst").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~NamedList() { close(descriptor_); }
    int descriptor() const { return descriptor_; }
    uint64_t size() const { return text_.size(); }

private:
    TempDir dir_;
    std::string text_;
    int descriptor_ = -1;
};

// What a worker publishes for entry `index`: its index, to be recognised.
DecodedFile MarkedResult(size_t index)
{
    DecodedFile decoded;
    decoded.opened = true;
    decoded.compressedLength = index;
    return decoded;
}

// Workers that claim and publish until Claim says no; each publishes every
// fifth entry as not decoded whole.
class Workers {
public:
    Workers(EntrySlots& slots, size_t lookahead, unsigned count) : slots_(slots)
    {
        for (unsigned w = 0; w < count; ++w)
            threads_.emplace_back([this, lookahead, w] { Work(lookahead, w); });
    }
    ~Workers() { Join(); }
    void Join()
    {
        for (auto& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

private:
    void Work(size_t lookahead, unsigned w)
    {
        size_t index;
        const std::string* entry;
        while (slots_.Claim(index, entry)) {
            // The walk has taken every entry that had a slot before this one.
            EXPECT_LE(index, slots_.NextToTake() + lookahead) << index;
            EXPECT_EQ(*entry, Name(index));
            if ((index + w) % 3 == 0)
                std::this_thread::sleep_for(100us);  // finish out of order
            slots_.Publish(index, index % 5 != 0, MarkedResult(index));
        }
    }

    EntrySlots& slots_;
    std::vector<std::thread> threads_;
};

struct RingCase {
    size_t entries;
    size_t lookahead;
    unsigned workers;
};

class EntrySlotsRing : public ::testing::TestWithParam<RingCase> {};

// Entries wrap round the ring many times; the list's end stops every worker
// and leaves the entries past it to the walk; a name the walk does not see
// in the list is its own too.
TEST_P(EntrySlotsRing, EveryEntryArrivesOnceInOrder)
{
    const RingCase ring = GetParam();
    NamedList list(ring.entries);
    Doorbell walkMoved;
    EntrySlots slots(list.descriptor(), list.size(), ring.lookahead, walkMoved, 20us);
    Workers workers(slots, ring.lookahead, ring.workers);
    for (size_t index = 0; index < ring.entries; ++index) {
        const bool renamed = index == 7;
        const std::optional<DecodedFile> taken = slots.Take(index, renamed ? "other" : Name(index).c_str());
        ASSERT_EQ(taken.has_value(), index % 5 != 0 && !renamed) << index;
        if (taken) {
            EXPECT_EQ(taken->compressedLength, index);
        }
        if (index % 4 == 0)
            std::this_thread::sleep_for(50us);  // the workers run into the bound
    }
    EXPECT_FALSE(slots.Take(ring.entries, "beyond").has_value());
    workers.Join();
}

INSTANTIATE_TEST_SUITE_P(EntrySlots, EntrySlotsRing,
                         ::testing::Values(RingCase{60, 2, 4}, RingCase{60, 1, 1}, RingCase{3, 12, 6},
                                           RingCase{0, 4, 2}, RingCase{200, 8, 4}));

// The walk's entry published before it looks, while it spins, and once it
// sleeps: it wakes every time.
TEST(EntrySlots, WalkWakesForItsEntryPublishedAtAnyTime)
{
    for (auto delay : {0us, 30us, 20000us}) {
        NamedList list(1);
        Doorbell walkMoved;
        EntrySlots slots(list.descriptor(), list.size(), 2, walkMoved, 1000us);
        std::thread worker([&] {
            size_t index;
            const std::string* entry;
            ASSERT_TRUE(slots.Claim(index, entry));
            std::this_thread::sleep_for(delay);
            slots.Publish(index, true, MarkedResult(index));
        });
        EXPECT_TRUE(slots.Take(0, "e0").has_value()) << delay.count() << " µs";
        worker.join();
    }
}

// Abandoning ends the waits of workers whose slots the walk never frees.
TEST(EntrySlots, AbandonEndsTheWorkersWaits)
{
    NamedList list(10);
    Doorbell walkMoved;
    EntrySlots slots(list.descriptor(), list.size(), 1, walkMoved, 0us);
    std::vector<std::thread> workers;
    std::atomic<int> claims{0};
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            size_t index;
            const std::string* entry;
            while (slots.Claim(index, entry)) {
                ++claims;
                slots.Publish(index, true, MarkedResult(index));
            }
        });
    EXPECT_TRUE(slots.Take(0, "e0").has_value());
    std::this_thread::sleep_for(10ms);
    slots.Abandon();
    for (auto& worker : workers)
        worker.join();
    // Entry 0's and the two slots' worth after it, no more.
    EXPECT_LE(claims.load(), 3);
}

}  // namespace
