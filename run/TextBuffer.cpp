#include "run/TextBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/MachineLimits.h"

namespace {

constexpr uint64_t hugePage = 2 << 20;
// Less than this committed at once is not worth a thread: 2,000 texts of
// 10-50 KB would start one each for nothing.
constexpr uint64_t fillAheadFrom = 8 << 20;
// The fill looks for Stop after each step, and keeps at most this far
// ahead of the decoder: as much may be filled past the text's end.
constexpr uint64_t fillStep = hugePage;
constexpr uint64_t fillLead = 4 * hugePage;

uint64_t RoundUp(uint64_t size, uint64_t unit)
{
    return (size + unit - 1) / unit * unit;
}

uint64_t PageSize()
{
    static const uint64_t size = uint64_t(sysconf(_SC_PAGESIZE));
    return size;
}

// An inaccessible range of `size` bytes that starts on a huge page, so that
// every whole huge page committed in it can be one. Costs no memory until
// committed, only address space.
uint8_t* ReserveRange(uint64_t size)
{
    void* block = mmap(nullptr, size + hugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<uint8_t*>(block);
    auto* aligned = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(start), hugePage));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    munmap(aligned + size, size_t(start + size + hugePage - (aligned + size)));
    // Huge pages where the kernel gives them: a 24 MB text then costs a dozen
    // page faults instead of thousands. The first 2 MiB get them only once a
    // text needs more (GrowTextBuffer): until then a small text takes only the
    // pages it fills (2,000 texts of 10-50 KB on 15 processors: peak resident
    // set 37 MiB with a huge page there, 15 without).
    if (size > hugePage)
        madvise(aligned + hugePage, size - hugePage, MADV_HUGEPAGE);
    return aligned;
}

// The plain mapping, for when no range can be reserved.
bool MapOrRemap(TextBuffer& buffer, uint64_t size)
{
    void* block = buffer.bytes ? mremap(buffer.bytes, buffer.mapped, size, MREMAP_MAYMOVE)
                               : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return false;
    madvise(block, size, MADV_HUGEPAGE);
    buffer.bytes = static_cast<uint8_t*>(block);
    buffer.mapped = size;
    return true;
}

}  // namespace

void PagesAhead::Fill(uint8_t* base, uint64_t start, uint64_t size)
{
    // What an earlier fill has not reached lies behind the decoder by now.
    Stop();
    stop_.store(false, std::memory_order_relaxed);
    // No thread to be had: the decoder's faults do it.
    thread_.Start([this, base, start, size] {
        const uint64_t end = start + size;
        for (uint64_t at = start; at < end;) {
            if (stop_.load(std::memory_order_relaxed))
                return;
            if (at >= reached_.load(std::memory_order_relaxed) + fillLead) {
                // The decoder writes about 250 KB a millisecond.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const uint64_t step = std::min(fillStep, end - at);
            if (madvise(base + at, step, MADV_POPULATE_WRITE) != 0)
                return;  // no such advice, or no memory: the decoder's faults do it
            at += step;
        }
    });
}

void PagesAhead::Stop()
{
    stop_.store(true, std::memory_order_relaxed);
    thread_.Join();
}

FollowDecode::FollowDecode(TextBuffer& buffer) : buffer_(buffer)
{
    if (!buffer_.ahead)
        buffer_.ahead = std::make_unique<PagesAhead>();
    buffer_.ahead->Reached(0);
}

FollowDecode::~FollowDecode()
{
    buffer_.ahead.reset();
}

DecodeProgress* FollowDecode::Progress(DecodeProgress* next)
{
    next_ = next;
    return &progress_;
}

void FollowDecode::Advanced(DecodeProgress& progress, uint64_t complete)
{
    auto& follow = reinterpret_cast<FollowDecode&>(progress);
    follow.buffer_.ahead->Reached(complete);
    if (follow.next_)
        follow.next_->advanced(*follow.next_, complete);
}

uint64_t TextBufferRoom(uint64_t size)
{
    return RoundUp(size == 0 ? 1 : size, hugePage);
}

bool GrowTextBuffer(TextBuffer& buffer, uint64_t size, uint64_t capacity)
{
    size = RoundUp(size == 0 ? 1 : size, PageSize());
    if (size <= buffer.mapped)
        return true;
    // Under an address-space limit a reserved range would take from it what
    // the others (the walk, the coders) need.
    if (!buffer.bytes && !AddressSpaceLimited()) {
        const uint64_t range = TextBufferRoom(capacity > size ? capacity : size);
        if (uint8_t* bytes = ReserveRange(range)) {
            buffer.bytes = bytes;
            buffer.reserved = range;
        }
    }
    if (buffer.reserved == 0 || size > buffer.reserved)
        return buffer.reserved == 0 && MapOrRemap(buffer, size);
    // Committing keeps the addresses: nothing moves, nothing is copied.
    if (mprotect(buffer.bytes + buffer.mapped, size - buffer.mapped, PROT_READ | PROT_WRITE) != 0)
        return false;
    if (buffer.mapped <= hugePage && size > hugePage)
        madvise(buffer.bytes, hugePage, MADV_HUGEPAGE);
    if (buffer.ahead && size - buffer.mapped >= fillAheadFrom)
        buffer.ahead->Fill(buffer.bytes, buffer.mapped, size - buffer.mapped);
    buffer.mapped = size;
    return true;
}

void FreeTextBuffer(TextBuffer& buffer)
{
    buffer.ahead.reset();  // its fill ends before the pages go
    if (buffer.bytes)
        munmap(buffer.bytes, buffer.reserved != 0 ? buffer.reserved : buffer.mapped);
    buffer = TextBuffer{};
}
