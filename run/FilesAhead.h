#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/WorkerPool.h"
#include "run/DecodeAhead.h"
#include "run/SearchAhead.h"
#include "run/SearchPhase.h"

// A listed file that a worker decoded and searched ahead of its turn.
struct FileAhead {
    DecodedFile decoded;  // its text gone: the search is done
    std::unique_ptr<FileSearch> search;
};

// The workers that decode and search the listed files ahead of the walk.
// The walk takes each entry once, in order, and gets either the file's
// whole result or nothing, when it must decode and search the file itself
// (as on one processor): a worker could not decode it whole, or could not
// hold its hits, or the file changed since.
class FilesAhead {
public:
    // Entries come from the first `listSize` bytes of the ListFile open on
    // `listDescriptor`. Up to `workers` threads; the texts they decode stay
    // within `memoryBudget` bytes, the hit lines they hold within
    // `heldBytesBudget`. The workers and the scans they borrow processors for
    // run on `pool`. The walk spins for up to `walkSpin` for its file before
    // it sleeps; `behind` says which texts are searched behind their
    // decoders. The files are searched for `plan`.
    FilesAhead(const SearchPlan& plan, int listDescriptor, uint64_t listSize, unsigned workers, uint64_t memoryBudget,
               uint64_t capacity, WorkerPool& pool, uint64_t heldBytesBudget = searchAheadBudget,
               std::chrono::nanoseconds walkSpin = std::chrono::nanoseconds(0),
               const BehindDecodeSettings& behind = {});

    // Workers that started.
    unsigned workers() const { return decodeAhead_.workers(); }

    // Entry `index` of the list, named `entry`, waiting for it if need be.
    std::unique_ptr<FileAhead> Take(size_t index, const char* entry);

private:
    SearchAhead searchAhead_;  // before the decoders, which search into it
    DecodeAhead decodeAhead_;
};
