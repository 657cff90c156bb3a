#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Doorbell.h"
#include "platform/WorkerPool.h"
#include "run/EntrySlots.h"
#include "run/ListedFileDecode.h"
#include "run/SearchAhead.h"
#include "run/SearchBehindDecode.h"
#include "run/SearchPhase.h"
#include "run/TextBuffer.h"

// A listed file that a worker decoded and searched ahead of its turn.
struct FileAhead {
    DecodedFile decoded;  // its text gone: the search is done
    std::unique_ptr<FileSearch> search;
};

// The workers that decode and search the listed files ahead of the walk,
// tasks of the pool, each with a buffer of its own. A worker's task for one
// file (DoFile): claimed, memory reserved, decoded (a big text searched
// behind its decoder meanwhile), searched, published. The walk still takes
// the files one by one in list order and gets either the file's whole
// result or nothing, when it must decode and search the file itself as on
// one processor: a worker could not decode it whole (no descriptor, no
// memory, a read error), or could not hold its hits, or the file is no
// longer the one the worker read. Working ahead never decides the outcome:
// only the waiting changes.
//
// Bounded: workers start a file at most twice their number of entries ahead
// of the one the walk waits for; the bytes they hold (text buffers and the
// coder's tables) stay within a memory budget, the hit lines they hold
// within a budget of their own. The file the walk waits for always goes
// ahead, so the memory budget cannot stop the run.
class FilesAhead {
public:
    // For tests: called on the worker's thread once file `index` is decoded
    // whole, its text still in the worker's buffer, before it is searched.
    using DecodedSeen = std::function<void(size_t index, const DecodedFile& decoded)>;

    // Entries come from the first `listSize` bytes of the ListFile open on
    // `listDescriptor`, read on their own. Up to `workers` workers run on
    // threads of `pool`, fewer when the system refuses more; each holds a
    // processor of it while it decodes and searches a file, and the scans
    // they borrow processors for run there too. The texts they decode stay
    // within `memoryBudget` bytes, each at most `capacity`; the hit lines they
    // hold within `heldBytesBudget`. The walk spins for up to `walkSpin` for
    // its file before it sleeps (worth it only where it has a processor of
    // its own); `behind` says which texts are searched behind their
    // decoders. The files are searched for `plan`.
    FilesAhead(const SearchPlan& plan, int listDescriptor, uint64_t listSize, unsigned workers, uint64_t memoryBudget,
               uint64_t capacity, WorkerPool& pool, uint64_t heldBytesBudget = searchAheadBudget,
               std::chrono::nanoseconds walkSpin = std::chrono::nanoseconds(0), const BehindDecodeSettings& behind = {},
               DecodedSeen decodedSeen = nullptr);
    // Abandons the files still under way (nothing of them is reported) and
    // waits for the workers.
    ~FilesAhead();
    FilesAhead(const FilesAhead&) = delete;
    FilesAhead& operator=(const FilesAhead&) = delete;

    // Workers that started.
    unsigned workers() const { return workerCount_; }

    // Entry `index` of the list, named `entry`, waiting for it if need be;
    // null when the walk must decode and search it itself. Entries are taken
    // in order, each once.
    std::unique_ptr<FileAhead> Take(size_t index, const char* entry);

private:
    struct Worker;
    struct GrowContext;

    void Work();
    void DoFile(Worker& worker, size_t index, const std::string& entry);
    bool Decode(Worker& worker, size_t index, const std::string& entry, DecodedFile& decoded,
                std::unique_ptr<SearchBehindDecode>& behind);
    std::unique_ptr<SearchBehindDecode> SearchBehind(const uint8_t* text, uint64_t declaredSize);
    bool Reserve(size_t index, uint64_t bytes);
    void Unreserve(uint64_t bytes);
    bool Enlarge(Worker& worker, size_t index, uint64_t size);
    void Drop(TextBuffer& buffer);
    static bool Grow(GrowableMemory& memory, uint64_t needed);

    const SearchPlan& plan_;
    const uint64_t memoryBudget_;
    const uint64_t capacity_;
    WorkerPool& pool_;
    const BehindDecodeSettings behind_;
    const DecodedSeen decodedSeen_;

    SearchAhead searches_;  // the searches done, until their turn
    // Rung when room comes: bytes given back, or the walk's entry (which
    // always goes ahead) moved on.
    Doorbell roomChanged_;
    EntrySlots slots_;
    std::atomic<uint64_t> held_{0};  // bytes reserved by files not yet released
    unsigned workerCount_ = 0;
    // Last, so that it waits for the workers before anything they use goes.
    TaskGroup workers_;
};
