// The ring of slots between the workers ahead and the walk: every entry
// reaches the walk once, in order, with its own name and result, however
// few the slots; no worker starts an entry further ahead than the bound;
// and no wait outlives its cause (the list's end, the result, the end of
// the work).
#include "run/EntrySlots.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/ThreadState.h"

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

// What the workers have done so far, for the test to wait on.
class WorkDone {
public:
    explicit WorkDone(size_t entries) : published_(entries, false) {}
    void Claimed(size_t index)
    {
        Note([&] { claimedUpTo_ = std::max(claimedUpTo_, index + 1); });
    }
    void Published(size_t index)
    {
        Note([&] { published_[index] = true; });
    }
    // Once entry `index` is published, or claimed, or beyond the list.
    void AwaitPublished(size_t index)
    {
        Await([&] { return index >= published_.size() || published_[index]; });
    }
    void AwaitClaimed(size_t index)
    {
        Await([&] { return index >= published_.size() || claimedUpTo_ > index; });
    }

private:
    template <typename Change>
    void Note(Change change)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        change();
        changed_.notify_all();
    }
    template <typename Ready>
    void Await(Ready ready)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, ready);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> published_;
    size_t claimedUpTo_ = 0;
};

struct RingCase {
    size_t entries;
    size_t lookahead;
    unsigned workers;
};

// Workers that claim and publish until Claim says no; each fifth entry is
// published as not decoded whole. Where another worker can take the next
// entry, each third one waits for it to be published first, so that
// entries are published out of order.
class Workers {
public:
    Workers(EntrySlots& slots, const RingCase& ring, WorkDone& done) : slots_(slots), ring_(ring), done_(done)
    {
        for (unsigned w = 0; w < ring.workers; ++w)
            threads_.emplace_back([this] { Work(); });
    }
    ~Workers() { Join(); }
    void Join()
    {
        for (auto& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

private:
    void Work()
    {
        size_t index;
        const std::string* entry;
        while (slots_.Claim(index, entry)) {
            done_.Claimed(index);
            // The walk has taken every entry that had a slot before this one.
            EXPECT_LE(index, slots_.NextToTake() + ring_.lookahead) << index;
            EXPECT_EQ(*entry, Name(index));
            // The next entry has a slot of its own and needs none of the
            // waiting ones: it never waits for this one.
            if (index % 3 == 0 && ring_.workers > 1 && ring_.lookahead > 0)
                done_.AwaitPublished(index + 1);
            slots_.Publish(index, index % 5 != 0, MarkedResult(index));
            done_.Published(index);
        }
    }

    EntrySlots& slots_;
    const RingCase ring_;
    WorkDone& done_;
    std::vector<std::thread> threads_;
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
    WorkDone done(ring.entries);
    Workers workers(slots, ring, done);
    for (size_t index = 0; index < ring.entries; ++index) {
        // Now and then the workers run into the bound before the walk looks.
        if (index % 4 == 0)
            done.AwaitClaimed(index + ring.lookahead);
        const bool renamed = index == 7;
        const std::optional<DecodedFile> taken = slots.Take(index, renamed ? "other" : Name(index).c_str());
        ASSERT_EQ(taken.has_value(), index % 5 != 0 && !renamed) << index;
        if (taken) {
            EXPECT_EQ(taken->compressedLength, index);
        }
    }
    EXPECT_FALSE(slots.Take(ring.entries, "beyond").has_value());
    workers.Join();
}

INSTANTIATE_TEST_SUITE_P(EntrySlots, EntrySlotsRing,
                         ::testing::Values(RingCase{60, 2, 4}, RingCase{60, 1, 1}, RingCase{3, 12, 6},
                                           RingCase{0, 4, 2}, RingCase{200, 8, 4}, RingCase{40, 1, 2}));

// The walk's entry published before it looks, while it spins, and once it
// sleeps: it wakes every time.
TEST(EntrySlots, WalkWakesForItsEntryPublishedAtAnyTime)
{
    enum class When { beforeItLooks, whileItSpins, onceItSleeps };
    for (When when : {When::beforeItLooks, When::whileItSpins, When::onceItSleeps}) {
        const int context = int(when);
        NamedList list(1);
        Doorbell walkMoved;
        // A spin that outlasts any test, or none.
        EntrySlots slots(list.descriptor(), list.size(), 2, walkMoved, when == When::whileItSpins ? 3600s : 0s);
        std::promise<void> published;
        std::promise<pid_t> looking;  // the walk's thread, about to look
        std::thread worker([&] {
            size_t index;
            const std::string* entry;
            ASSERT_TRUE(slots.Claim(index, entry));
            if (when != When::beforeItLooks) {
                const pid_t walk = looking.get_future().get();
                if (when == When::onceItSleeps)
                    WaitUntilAsleep(walk);
            }
            slots.Publish(index, true, MarkedResult(index));
            published.set_value();
        });
        if (when == When::beforeItLooks)
            published.get_future().wait();
        else
            looking.set_value(ThisThreadId());
        EXPECT_TRUE(slots.Take(0, "e0").has_value()) << context;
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
    WorkDone done(10);
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            size_t index;
            const std::string* entry;
            while (slots.Claim(index, entry)) {
                ++claims;
                done.Claimed(index);
                slots.Publish(index, true, MarkedResult(index));
            }
        });
    EXPECT_TRUE(slots.Take(0, "e0").has_value());
    // Entry 0's and the two slots' worth after it, no more: the next claim
    // waits for a slot the walk never frees.
    done.AwaitClaimed(2);
    slots.Abandon();
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(claims.load(), 3);
}

}  // namespace
