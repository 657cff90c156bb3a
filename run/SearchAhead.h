#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/WorkerPool.h"
#include "run/ListedFileDecode.h"
#include "run/SearchBehindDecode.h"
#include "run/SearchPhase.h"

// The searches of the files decoded ahead (FilesAhead), each run on the
// worker that decoded the file and held until the file's turn. The hit lines
// held at once are bounded by a byte budget: a file whose hits would pass it
// is left to its turn, which decodes and searches it again, as on one
// processor.
class SearchAhead {
public:
    // Searches for `plan`, their scans in stretches on processors `pool` lends.
    SearchAhead(const SearchPlan& plan, uint64_t heldBytesBudget, WorkerPool& pool);
    SearchAhead(const SearchAhead&) = delete;
    SearchAhead& operator=(const SearchAhead&) = delete;

    // Searches file `index`, just decoded into `decoded.text`, and holds the
    // result for its turn, with what `behind` scanned while it was decoded,
    // if given. Nothing is held where the budget or memory refused the hit
    // lines.
    void SearchFile(size_t index, const DecodedFile& decoded, SearchBehindDecode* behind = nullptr);

    // The held search of file `index`, taken away; null when the file is
    // to be searched at its turn.
    std::unique_ptr<FileSearch> Take(size_t index);

    // Bytes of hit lines held now.
    uint64_t HeldBytes();

private:
    // Counts what it grants in `reserved` as well.
    bool Reserve(uint64_t bytes, uint64_t& reserved);
    void Unreserve(uint64_t bytes);

    const SearchPlan& plan_;
    const uint64_t budget_;
    WorkerPool& pool_;
    std::mutex mutex_;
    uint64_t held_ = 0;  // guarded by mutex_
    std::unordered_map<size_t, std::unique_ptr<FileSearch>> searches_;  // guarded by mutex_
};

// The most bytes of hit lines the run holds ahead of their turn: 256 MiB.
constexpr uint64_t searchAheadBudget = uint64_t(256) << 20;
