#include "run/DecodeAhead.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// A file stream whose reads fail once the decodes are abandoned, so that a
// decode still running ends at its next read instead of running to its end.
struct AbandonableInput {
    InputFileStream file;  // first, so the coder's stream pointer is this record
    SRes (*readFile)(void*, void*, size_t*);
    const std::atomic<bool>* abandoned;
};

SRes ReadUnlessAbandoned(void* self, void* buffer, size_t* size)
{
    auto* input = static_cast<AbandonableInput*>(self);
    if (input->abandoned->load(std::memory_order_relaxed)) {
        *size = 0;
        return SZ_ERROR_READ;
    }
    return input->readFile(self, buffer, size);
}

// A buffer for one file's text, mapped fresh and returned whole when the
// file is done. Huge pages where the kernel gives them: a 24 MB text then
// costs a dozen page faults instead of thousands (30 files of 24 MB on 15
// processors, run without patterns: 0.62 s to 0.50 s, system time 1.0 s to 0.3 s).
uint8_t* MapTextBuffer(uint64_t size)
{
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    madvise(block, size, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(block);
}

void UnmapTextBuffer(uint8_t* buffer, uint64_t size)
{
    if (buffer)
        munmap(buffer, size);
}

}  // namespace

DecodeAhead::DecodeAhead(std::vector<std::string> entries, unsigned workers, uint64_t memoryBudget,
                         uint64_t capacity, AfterDecode afterDecode)
    : entries_(std::move(entries)),
      // Twice the workers, so that one slow file at the head of the list
      // does not keep the workers that finished early waiting.
      lookahead_(2 * workers),
      memoryBudget_(memoryBudget),
      capacity_(capacity),
      afterDecode_(std::move(afterDecode)),
      slots_(entries_.size())
{
    for (unsigned i = 0; i < workers; ++i)
        workers_.emplace_back(&DecodeAhead::Work, this);
}

DecodeAhead::~DecodeAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_)
        worker.join();
    for (auto& slot : slots_)
        UnmapTextBuffer(slot.buffer, slot.mapped);
}

void DecodeAhead::Work()
{
    AbandonableInput input;
    ConstructInputFileStream(input.file);
    input.readFile = input.file.stream.Read;
    input.file.stream.Read = ReadUnlessAbandoned;
    input.abandoned = &abandoned_;
    OutputFileStream unusedOutput;
    ConstructOutputFileStream(unusedOutput);

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] {
            return abandoned_ || (nextToStart_ < entries_.size() &&
                                  nextToStart_ <= nextToTake_ + lookahead_);
        });
        if (abandoned_)
            return;
        size_t index = nextToStart_++;
        const char* name = entries_[index].c_str();

        lock.unlock();
        uint64_t bound = DecodedSizeBound(name, capacity_);
        lock.lock();
        // The file the run waits for always goes ahead, so the budget can
        // never stop the run; the others wait for room.
        changed_.wait(lock, [&] {
            return abandoned_ || index == nextToTake_ || held_ + bound <= memoryBudget_;
        });
        if (abandoned_)
            return;
        held_ += bound;
        slots_[index].reserved = bound;
        lock.unlock();

        // Pages the decode does not write are never touched, so a bound
        // far above the text costs address space only.
        uint64_t mapped = bound ? bound : 1;
        uint8_t* buffer = MapTextBuffer(mapped);
        DecodedFile decoded;
        if (buffer)
            decoded = DecodeListedFile(name, input.file, unusedOutput, buffer, bound);
        else
            decoded.opened = true, decoded.result = SZ_ERROR_MEM;
        if (afterDecode_)
            afterDecode_(index, decoded);

        lock.lock();
        slots_[index].buffer = buffer;
        slots_[index].mapped = buffer ? mapped : 0;
        slots_[index].decoded = decoded;
        slots_[index].done = true;
        changed_.notify_all();
    }
}

DecodedFile DecodeAhead::Take(size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    nextToTake_ = index;
    changed_.notify_all();
    changed_.wait(lock, [&] { return slots_[index].done; });
    return slots_[index].decoded;
}

void DecodeAhead::Release(size_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[index];
    UnmapTextBuffer(slot.buffer, slot.mapped);
    slot.buffer = nullptr;
    held_ -= slot.reserved;
    slot.reserved = 0;
    nextToTake_ = index + 1;
    changed_.notify_all();
}

unsigned AvailableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int count = CPU_COUNT(&set);
    return count > 0 ? unsigned(count) : 1;
}

uint64_t DecodeAheadBudget()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;  // unknown: only the file the run waits for is held
    return uint64_t(pages) * uint64_t(pageSize) / 2;
}
