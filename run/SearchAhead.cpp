/*
 * Searches a decoded file before its turn and keeps the result by file index until Take moves it
 * out. The scans run without mutex_, which guards just the map and the byte count. Bytes reserved
 * as hits are gathered come off the count when the search fails or is taken.
 */
#include "run/SearchAhead.h"

#include <new>

SearchAhead::SearchAhead(const SearchPlan& plan, uint64_t heldBytesBudget, WorkerPool& pool)
    : plan_(plan), budget_(heldBytesBudget), pool_(pool)
{}

void SearchAhead::SearchFile(size_t index, const DecodedFile& decoded, SearchBehindDecode* behind)
{
    if (!decoded.opened)
        return;  // the turn ends the run there
    // Memory refused on the way leaves the file to its turn, like the budget.
    std::unique_ptr<FileSearch> held;
    uint64_t reserved = 0;
    try {
        held = std::make_unique<FileSearch>();
        const auto reserve = [&](uint64_t bytes) { return Reserve(bytes, reserved); };
        const auto length = uint32_t(decoded.deliveredSize);
        const bool complete = behind ? behind->Finish(decoded.text, length, *held, reserve)
                                     : SearchFileAhead(plan_, decoded.text, length, pool_, *held, reserve);
        if (complete) {
            std::lock_guard<std::mutex> lock(mutex_);
            searches_[index] = std::move(held);
            return;
        }
    } catch (const std::bad_alloc&) {
    }
    // Reached on refusal and on bad_alloc, even from the map insert, whose lock is released by
    // then; mutex_ is not recursive.
    Unreserve(reserved);
}

std::unique_ptr<FileSearch> SearchAhead::Take(size_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = searches_.find(index);
    if (found == searches_.end())
        return nullptr;
    std::unique_ptr<FileSearch> held = std::move(found->second);
    searches_.erase(found);
    // Equals what Reserve granted this file, unused room included, so the count balances.
    held_ -= held->heldBytes;
    return held;
}

uint64_t SearchAhead::HeldBytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

bool SearchAhead::Reserve(uint64_t bytes, uint64_t& reserved)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Filling the budget exactly is allowed: 256 MiB grants 4096 steps of 64 KiB.
    if (held_ + bytes > budget_)
        return false;
    held_ += bytes;
    reserved += bytes;
    return true;
}

void SearchAhead::Unreserve(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes;
}
