#include "run/DecodeAhead.h"


#include <algorithm>
#include <new>
#include <cstdio>
#include <system_error>

#include "platform/Clock.h"
#include "run/SearchBehindDecode.h"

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

// Room a text of no given size starts with: four times its compressed size
// (text packs about that well), at least 1 MiB; it doubles as the text comes.
constexpr uint64_t firstRoomOfSizelessText = 1 << 20;
constexpr uint64_t guessedPackingRatio = 4;

// The coder's probability tables for the properties byte, twice: the decode
// keeps a copy of them across each step.
uint64_t CoderTableBytes(uint8_t properties)
{
    if (properties >= 9 * 5 * 5)
        return 0;
    unsigned lc = properties % 9, lp = (properties / 9) % 5;
    return 2 * 2 * (1846 + (uint64_t(768) << (lc + lp)));
}

}  // namespace

// A worker's own stream and text buffer, kept from file to file so that a
// buffer's pages are cleared once, not once per file.
struct DecodeAhead::Worker {
    AbandonableInput input;
    TextBuffer buffer;
};

// What the decode's grow callback needs.
struct GrowContext {
    DecodeAhead* ahead;
    DecodeAhead::Worker* worker;
    size_t index;
};

DecodeAhead::DecodeAhead(int listDescriptor, uint64_t listSize, unsigned workers, uint64_t memoryBudget,
                         uint64_t capacity, AfterDecode afterDecode)
    : DecodeAhead(listDescriptor, listSize, workers, memoryBudget, capacity, nullptr,
                  [afterDecode = std::move(afterDecode)](size_t index, const DecodedFile& decoded,
                                                         SearchBehindDecode*) { afterDecode(index, decoded); })
{
}

DecodeAhead::DecodeAhead(int listDescriptor, uint64_t listSize, unsigned workers, uint64_t memoryBudget,
                         uint64_t capacity, BehindDecode behindDecode, AfterDecodeBehind afterDecode)
    : lookahead_(2 * workers),
      memoryBudget_(memoryBudget),
      capacity_(capacity),
      behindDecode_(std::move(behindDecode)),
      afterDecode_(std::move(afterDecode)),
      list_(listDescriptor, listSize)
{
    // Twice the workers, so that one slow file at the head of the list does
    // not keep the workers that finished early waiting. A system that
    // refuses a thread leaves the run with those that started, or none.
    for (unsigned i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back(&DecodeAhead::Work, this);
        } catch (const std::system_error&) {
            break;
        }
    }
}

DecodeAhead::~DecodeAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
    }
    claimChanged_.notify_all();
    roomChanged_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void DecodeAhead::Drop(TextBuffer& buffer)
{
    uint64_t mapped = buffer.mapped;
    FreeTextBuffer(buffer);
    Unreserve(mapped);
}

bool DecodeAhead::Reserve(size_t index, uint64_t bytes)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The file the walk waits for always goes ahead, so the budget can never
    // stop the run; the others wait for room.
    ++waitingForRoom_;
    roomChanged_.wait(lock, [&] { return abandoned_ || index == nextToTake_ || held_ + bytes <= memoryBudget_; });
    --waitingForRoom_;
    if (abandoned_)
        return false;
    held_ += bytes;
    return true;
}

void DecodeAhead::Unreserve(uint64_t bytes)
{
    if (bytes == 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes;
    if (waitingForRoom_ > 0)
        roomChanged_.notify_all();
}

// Makes the worker's buffer hold at least `size` bytes, within the budget.
bool DecodeAhead::Enlarge(Worker& worker, size_t index, uint64_t size)
{
    TextBuffer& buffer = worker.buffer;
    if (buffer.mapped >= size)
        return true;
    const uint64_t room = TextBufferRoom(size);
    const uint64_t more = room - buffer.mapped;
    if (!Reserve(index, more))
        return false;
    if (!GrowTextBuffer(buffer, room, capacity_)) {
        Unreserve(more);
        return false;
    }
    return true;
}

bool DecodeAhead::Grow(GrowableMemory& memory, uint64_t needed)
{
    auto& context = *static_cast<GrowContext*>(memory.context);
    if (!context.ahead->Enlarge(*context.worker, context.index, needed))
        return false;
    memory.bytes = context.worker->buffer.bytes;
    memory.size = context.worker->buffer.mapped;
    return true;
}

bool DecodeAhead::ClaimNext(std::unique_lock<std::mutex>& lock, size_t& index, std::string& entry)
{
    for (;;) {
        claimChanged_.wait(lock, [&] {
            return abandoned_ || listEnded_ || (!claiming_ && nextIndex_ <= nextToTake_ + lookahead_);
        });
        if (abandoned_ || listEnded_)
            return false;
        claiming_ = true;
        lock.unlock();
        // Memory refused here ends the work ahead; the walk does the rest.
        bool got = false;
        try {
            got = list_.Next(entry, abandoned_);
        } catch (const std::bad_alloc&) {
        }
        lock.lock();
        claiming_ = false;
        if (!got) {
            listEnded_ = true;
            claimChanged_.notify_all();  // no more to claim: every worker ends
            walkChanged_.notify_one();
            return false;
        }
        claimChanged_.notify_one();  // the next to read the list
        index = nextIndex_++;
        if (index == nextToTake_)
            walkChanged_.notify_one();
        if (index >= firstToStart_) {
            try {
                slots_[index].entry = entry;
                return true;
            } catch (const std::bad_alloc&) {
                slots_.erase(index);  // no slot: the walk takes the entry itself
            }
        }
    }
}

void DecodeAhead::Work()
{
    Worker worker;
    ConstructInputFileStream(worker.input.file);
    worker.input.readFile = worker.input.file.stream.Read;
    worker.input.file.stream.Read = ReadUnlessAbandoned;
    worker.input.abandoned = &abandoned_;

    std::unique_lock<std::mutex> lock(mutex_);
    size_t index;
    std::string entry;
    while (ClaimNext(lock, index, entry)) {
        lock.unlock();
        Decode(worker, index, entry);
        lock.lock();
    }
    lock.unlock();
    Drop(worker.buffer);
}

void DecodeAhead::Decode(Worker& worker, size_t index, const std::string& entry)
{
    DecodedFile decoded;
    bool usable = false;
    std::unique_ptr<SearchBehindDecode> behind;  // scans the text as it comes, where the buffer never moves
    int32_t t0;
    InputFileStream& input = worker.input.file;
    if (OpenListedFile(entry.c_str(), input, decoded, t0)) {
        // The header tells how much room the text and the coder need; the
        // decode reads it again from the start.
        uint8_t header[containerHeaderSize] = {};
        bool whole = fread(header, 1, sizeof header, input.file) == sizeof header;
        rewind(input.file);
        uint64_t declared = whole ? HeaderDeclaredSize(header) : 0;
        uint64_t guess = std::max(firstRoomOfSizelessText, decoded.compressedLength * guessedPackingRatio);
        uint64_t room = std::min(capacity_, declared != ~uint64_t(0) ? declared : guess);
        uint64_t tables = whole ? CoderTableBytes(header[0]) : 0;
        if (Reserve(index, tables)) {
            if (Enlarge(worker, index, std::max<uint64_t>(room, 1))) {
                t0 = ProgramClock();  // the waits for room are not decoding
                GrowContext context{this, &worker, index};
                GrowableMemory memory{worker.buffer.bytes, worker.buffer.mapped, capacity_, Grow, &context};
                if (behindDecode_ && worker.buffer.reserved != 0)
                    behind = behindDecode_(worker.buffer.bytes, declared);
                memory.progress = behind ? behind->Progress() : nullptr;
                uint64_t declaredSize = 0;
                decoded.result = DecodeFileToMemory(input, memory, declaredSize, decoded.deliveredSize);
                decoded.text = worker.buffer.bytes;
                // Refused memory or a failed read may be this worker's lot
                // alone (limits, descriptors, abandonment): the walk decides.
                usable = decoded.result != SZ_ERROR_MEM && decoded.result != SZ_ERROR_READ &&
                         !abandoned_.load(std::memory_order_relaxed);
            }
            Unreserve(tables);
        }
        CloseListedFile(input, decoded, t0);
    }
    if (usable) {
        // Memory refused to the work ahead leaves the file to the walk.
        try {
            afterDecode_(index, decoded, behind.get());
        } catch (const std::bad_alloc&) {
            usable = false;
        }
    }
    behind.reset();  // its scans end before the buffer serves another file
    decoded.text = nullptr;  // the buffer serves the worker's next file

    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[index];
    slot.usable = usable;
    slot.decoded = decoded;
    slot.done = true;
    if (index == nextToTake_)
        walkChanged_.notify_one();
}

// One more entry may be claimed, and the budget's exception has moved to
// another file: one claimer is woken, and those waiting for room.
void DecodeAhead::NextToTakeMoved()
{
    claimChanged_.notify_one();
    if (waitingForRoom_ > 0)
        roomChanged_.notify_all();
}

std::optional<DecodedFile> DecodeAhead::Take(size_t index, const char* entry)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (nextToTake_ != index) {
        nextToTake_ = index;
        NextToTakeMoved();
    }
    // The workers read the list on their own, and are never all busy with
    // later entries, so they come to this one unless the list has ended.
    walkChanged_.wait(lock, [&] { return slots_.count(index) != 0 || nextIndex_ > index || listEnded_; });
    auto found = slots_.find(index);
    if (found == slots_.end()) {
        firstToStart_ = std::max(firstToStart_, index + 1);  // the walk's own now
        return std::nullopt;
    }
    Slot& slot = found->second;
    walkChanged_.wait(lock, [&] { return slot.done; });
    const Slot taken = std::move(slot);
    slots_.erase(found);
    nextToTake_ = index + 1;
    NextToTakeMoved();
    lock.unlock();
    if (!taken.usable || taken.entry != entry)
        return std::nullopt;
    // The walk decodes the file it finds now: a worker's file counts only
    // if the name still leads to the file, unchanged, that the worker read.
    struct stat info;
    if (stat(entry, &info) != 0 || !SameFile(IdentityOf(info), taken.decoded.identity))
        return std::nullopt;
    return taken.decoded;
}
