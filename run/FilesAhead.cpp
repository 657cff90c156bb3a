#include "run/FilesAhead.h"

FilesAhead::FilesAhead(const SearchPlan& plan, int listDescriptor, uint64_t listSize, unsigned workers,
                       uint64_t memoryBudget, uint64_t capacity, WorkerPool& pool, uint64_t heldBytesBudget,
                       std::chrono::nanoseconds walkSpin, const BehindDecodeSettings& behind)
    : searchAhead_(plan, heldBytesBudget, pool, behind),
      decodeAhead_(listDescriptor, listSize, workers, memoryBudget, capacity, pool, searchAhead_.AfterDecode(),
                   searchAhead_.BehindDecodeHook(), walkSpin)
{}

std::unique_ptr<FileAhead> FilesAhead::Take(size_t index, const char* entry)
{
    std::optional<DecodedFile> decoded = decodeAhead_.Take(index, entry);
    // Taken in every case, so that its held lines leave the budget.
    std::unique_ptr<FileSearch> search = searchAhead_.Take(index);
    if (!decoded || !search)
        return nullptr;
    return std::make_unique<FileAhead>(FileAhead{*decoded, std::move(search)});
}
