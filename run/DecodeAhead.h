#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Doorbell.h"
#include "platform/WorkerPool.h"
#include "run/EntrySlots.h"
#include "run/ListedFileDecode.h"
#include "run/TextBuffer.h"

struct GrowContext;
class SearchBehindDecode;

// Decodes the listed files ahead of the walk, on worker threads, each into a
// buffer of its own. The walk still takes the files one by one in list order;
// only the waiting changes. Decoding ahead never decides the outcome: an
// entry that no worker decoded, or could not decode whole (no descriptor, no
// memory, a read error), or whose file is no longer the one the worker read,
// is left to the walk, which decodes it itself as on one processor.
//
// Bounded: workers start a file at most twice their number of entries ahead
// of the one the walk waits for, and the bytes they hold (text buffers and
// the coder's tables) stay within a budget; the file the walk waits for
// always goes ahead, so the budget cannot stop the run.
class DecodeAhead {
public:
    // The search of a text behind its decoder, asked for before a decode:
    // `text` is where the decode places the text, which stays there until
    // the decode ends; null when not wanted.
    using BehindDecode = std::function<std::unique_ptr<SearchBehindDecode>(const uint8_t* text, uint64_t declaredSize)>;
    // Work a worker does on a file right after decoding it, on the worker's
    // thread, while the text is still in its buffer (the search, done ahead),
    // with the search behind its decoder, if there was one (or null).
    // Entry `index` is taken only once it has returned; the text and the
    // search behind are gone afterwards, and the buffer serves the worker's
    // next file.
    using AfterDecode = std::function<void(size_t index, const DecodedFile& decoded, SearchBehindDecode* behind)>;

    // Entries come from the first `listSize` bytes of the ListFile open on
    // `listDescriptor`, read on their own. Up to `workers` workers run on
    // threads of `pool`, fewer when the system refuses more; each holds a
    // processor of it while it decodes and searches a file. The walk spins
    // for up to `walkSpin` for its entry before it sleeps (worth it only
    // where it has a processor of its own).
    DecodeAhead(int listDescriptor, uint64_t listSize, unsigned workers, uint64_t memoryBudget, uint64_t capacity,
                WorkerPool& pool, AfterDecode afterDecode, BehindDecode behindDecode = nullptr,
                std::chrono::nanoseconds walkSpin = std::chrono::nanoseconds(0));
    // Abandons the decodes still running (nothing of them is reported) and
    // waits for the workers.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Workers that started.
    unsigned workers() const { return workerCount_; }

    // Entry `index` of the list, named `entry`, as a worker decoded it (its
    // text gone with the after-decode work), waiting for it if need be;
    // nothing when the walk must decode it itself. Entries are taken in
    // order, each once.
    std::optional<DecodedFile> Take(size_t index, const char* entry);

private:
    struct Worker;
    friend struct GrowContext;

    void Work();
    void Decode(Worker& worker, size_t index, const std::string& entry);
    bool Reserve(size_t index, uint64_t bytes);
    void Unreserve(uint64_t bytes);
    bool Enlarge(Worker& worker, size_t index, uint64_t size);
    void Drop(TextBuffer& buffer);
    static bool Grow(GrowableMemory& memory, uint64_t needed);

    const uint64_t memoryBudget_;
    const uint64_t capacity_;
    WorkerPool& pool_;
    const AfterDecode afterDecode_;
    const BehindDecode behindDecode_;

    // Rung when room comes: bytes given back, or the walk's entry (which
    // always goes ahead) moved on.
    Doorbell roomChanged_;
    EntrySlots slots_;
    std::atomic<uint64_t> held_{0};  // bytes reserved by files not yet released
    unsigned workerCount_ = 0;
    // Last, so that it waits for the workers before anything they use goes.
    TaskGroup workers_;
};
