// Cost of handing listed entries from the workers that decode ahead to the
// walk, alone: workers that claim an entry and publish it at once, a walk
// that takes every entry in order, through the ring of slots (EntrySlots),
// with the list read from a file as in a run. Per entry, wall time over the
// whole list (items_per_second: entries a second).
//
//     build/bench/handoff_bench
//
// The workers here are always ahead, so each take frees the slot of a
// sleeping worker and wakes it: what this measures is mostly that wake-up.
// Measured (15-core machine shared with other builds): 8-10 us an entry
// with 1 to 14 workers (95-130 thousand a second), where the
// mutex, map and three condition variables it replaced cost 150-225 us of
// processor time a file in a run of 2000 small files (futex wake-ups and
// the scheduler, from a profile of that run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/MachineLimits.h"
#include "platform/WorkerPool.h"
#include "run/EntrySlots.h"

namespace {

constexpr size_t entries = 20000;

// A list of `entries` names in the temporary folder, open for the run.
class ListFile {
public:
    ListFile()
    {
        const char* folder = getenv("TMPDIR");
        name_ = std::string(folder && *folder ? folder : "/tmp") + "/handoff_bench.XXXXXX";
        descriptor_ = mkstemp(name_.data());
        if (descriptor_ < 0) {
            perror("handoff_bench: mkstemp");
            exit(1);
        }
        for (size_t i = 0; i < entries; ++i)
            text_ += "/some/folder/with/files/text-" + std::to_string(i) + ".lzma\n";
        if (write(descriptor_, text_.data(), text_.size()) != ssize_t(text_.size())) {
            perror("handoff_bench: write");
            exit(1);
        }
    }
    ~ListFile()
    {
        close(descriptor_);
        unlink(name_.c_str());
    }
    int descriptor() const { return descriptor_; }
    uint64_t size() const { return text_.size(); }

private:
    std::string name_, text_;
    int descriptor_ = -1;
};

void HandOff(benchmark::State& state)
{
    static const ListFile list;
    const unsigned workers = unsigned(state.range(0));
    const std::chrono::nanoseconds spin(state.range(1) * 1000);
    std::vector<std::string> names;
    for (size_t i = 0; i < entries; ++i)
        names.push_back("/some/folder/with/files/text-" + std::to_string(i) + ".lzma");
    // The workers are tasks of a pool, as in a run: its threads, kept from
    // one iteration to the next, are started once.
    static WorkerPool pool(AvailableProcessors());
    for (auto _ : state) {
        Doorbell walkMoved;
        EntrySlots slots(list.descriptor(), list.size(), 2 * workers, walkMoved, spin);
        TaskGroup threads(pool);
        unsigned started = 0;
        while (started < workers && threads.Start([&] {
            size_t index;
            const std::string* entry;
            while (slots.Claim(index, entry))
                slots.Publish(index, true, DecodedFile{});
        }))
            ++started;
        if (started < workers) {
            slots.Abandon();
            threads.Wait();
            state.SkipWithError("no thread for a worker");
            break;
        }
        size_t taken = 0;
        for (size_t i = 0; i < entries; ++i)
            taken += slots.Take(i, names[i].c_str()).has_value();
        threads.Wait();
        if (taken != entries)
            state.SkipWithError("an entry did not arrive");
    }
    state.SetItemsProcessed(int64_t(state.iterations() * entries));
}
// Workers, and the walk's spin in microseconds.
BENCHMARK(HandOff)->Args({1, 0})->Args({2, 0})->Args({8, 0})->Args({14, 0})->Args({14, 50})->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
