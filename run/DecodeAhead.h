#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/ListedFileDecode.h"

// Decodes the listed files ahead of the search, on worker threads, each
// into a buffer of its own. The run still takes the files one by one in
// list order; only the waiting changes. The number of files decoded ahead
// is bounded by the workers, and the bytes held at once by a budget.
class DecodeAhead {
public:
    // Work a worker does on a file right after decoding it, on the worker's
    // thread, while the text is still in its buffer (the search, done ahead).
    // Entry `index` is taken only once it has returned.
    using AfterDecode = std::function<void(size_t index, const DecodedFile& decoded)>;

    DecodeAhead(std::vector<std::string> entries, unsigned workers, uint64_t memoryBudget,
                uint64_t capacity, AfterDecode afterDecode = {});
    // Abandons the decodes still running (nothing of them is reported) and
    // waits for the workers.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The decoded file `index`, waiting for it if need be. Its text stays
    // valid until Release(index). Files are taken in order, each once.
    DecodedFile Take(size_t index);
    void Release(size_t index);

private:
    struct Slot {
        bool done = false;
        DecodedFile decoded;
        uint8_t* buffer = nullptr;
        uint64_t mapped = 0;    // bytes of the buffer's mapping
        uint64_t reserved = 0;  // bytes counted against the budget
    };

    void Work();

    const std::vector<std::string> entries_;
    const unsigned lookahead_;
    const uint64_t memoryBudget_;
    const uint64_t capacity_;
    const AfterDecode afterDecode_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t nextToStart_ = 0;  // guarded by mutex_
    size_t nextToTake_ = 0;   // guarded by mutex_
    uint64_t held_ = 0;       // bytes reserved by buffers not yet released; guarded by mutex_
    std::atomic<bool> abandoned_{false};
    std::vector<std::thread> workers_;
};

// Processors available to this process; 1 when it cannot be told.
unsigned AvailableProcessors();

// Half of the machine's physical memory: the most that decoded text held
// ahead may take.
uint64_t DecodeAheadBudget();
