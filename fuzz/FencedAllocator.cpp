/*
 * Gives each block of 1 MiB or more a mapping of its own between two inaccessible pages, and
 * leaves smaller ones to the heap allocator. Allocation records the mapping under the block's
 * address; freeing looks that address up to learn which side owns the block.
 */
#include "fuzz/FencedAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "fuzz/FuzzCheck.h"
#include "lzma/LzmaCoding.h"

namespace {

constexpr size_t largeBlock = size_t(1) << 20;

struct Mapping {
    uint8_t* base;
    size_t length;
};

const ISzAlloc ownAllocator = HeapCoderAllocator();
std::unordered_map<void*, Mapping> liveBlocks;
std::mutex liveBlocksLock;  // decoders may run on several threads

size_t RoundUp(size_t value, size_t step)
{
    return (value + step - 1) / step * step;
}

void* AllocateFenced(void* self, size_t size)
{
    if (size < largeBlock)
        return ownAllocator.Alloc(self, size);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // 16-byte aligned like malloc's blocks; the end sits on the fence page.
    const size_t usable = RoundUp(size, 16);
    const size_t body = RoundUp(usable, page);
    const size_t length = body + 2 * page;
    void* mapped = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<uint8_t*>(mapped);
    if (mprotect(base + page, body, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, length);
        return nullptr;
    }
    // With 4096-byte pages, a request for 1048577 bytes gives usable 1048592 and body 1052672, so
    // the block starts 4080 bytes into the body.
    void* block = base + page + body - usable;
    std::lock_guard<std::mutex> hold(liveBlocksLock);
    liveBlocks[block] = {base, length};
    return block;
}

void FreeFenced(void* self, void* block)
{
    Mapping mapping = {nullptr, 0};
    {
        std::lock_guard<std::mutex> hold(liveBlocksLock);
        auto found = liveBlocks.find(block);
        if (found != liveBlocks.end()) {
            mapping = found->second;
            // The entry must go before munmap: once unmapped, the address can be handed to another
            // thread, whose new entry a later erase would remove.
            liveBlocks.erase(found);
        }
    }
    // Not in the table, so the heap allocator gets it back.
    if (!mapping.base) {
        ownAllocator.Free(self, block);
        return;
    }
    FUZZ_CHECK(munmap(mapping.base, mapping.length) == 0);
}

}  // namespace

ISzAlloc* FencedCoderAllocator()
{
    static ISzAlloc fenced = {AllocateFenced, FreeFenced};
    return &fenced;
}
