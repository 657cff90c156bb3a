#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "run/DecodeAhead.h"
#include "run/SearchBehindDecode.h"
#include "run/SearchPhase.h"

// The search phases that decoding workers run right after a decode, each
// held until its file's turn (FilesAhead hands them to the walk). The hit lines held at once are bounded by a
// byte budget: a file whose hits would pass it is left to its turn, which
// decodes and searches it again, as on one processor. A big text is searched
// behind its decoder, on idle processors, as far as it is decoded.
class SearchAhead {
public:
    SearchAhead(const SearchPlan& plan, uint64_t heldBytesBudget, WorkerPool& pool,
                const BehindDecodeSettings& behind = {});
    SearchAhead(const SearchAhead&) = delete;
    SearchAhead& operator=(const SearchAhead&) = delete;

    // The worker's step after decoding file `index` (DecodeAhead::AfterDecode),
    // with what `behind` scanned while it was decoded, if given.
    void SearchFile(size_t index, const DecodedFile& decoded, SearchBehindDecode* behind = nullptr);
    DecodeAhead::AfterDecode AfterDecode();

    // Before a decode (DecodeAhead::BehindDecode): the search behind the
    // decoder, for a text that may be big enough; null for the others.
    std::unique_ptr<SearchBehindDecode> BehindDecode(const uint8_t* text, uint64_t declaredSize);
    DecodeAhead::BehindDecode BehindDecodeHook();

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
    const BehindDecodeSettings behind_;
    std::mutex mutex_;
    uint64_t held_ = 0;  // guarded by mutex_
    std::unordered_map<size_t, std::unique_ptr<FileSearch>> searches_;  // guarded by mutex_
};

// The most bytes of hit lines the run holds ahead of their turn: 256 MiB.
constexpr uint64_t searchAheadBudget = uint64_t(256) << 20;
