#include "run/FilesAhead.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <new>

#include "platform/Clock.h"

namespace {

// Room a text of no given size starts with: four times its compressed size
// (text packs about that well), at least 1 MiB; it doubles as the text comes.
constexpr uint64_t firstRoomOfSizelessText = 1 << 20;
constexpr uint64_t guessedPackingRatio = 4;

// The coder's probability tables for the properties byte, twice: the decode
// keeps a copy of them across each step. 1984 fixed ones in the LZMA SDK
// 25.01's decoder, 1846 in 9.22's.
uint64_t CoderTableBytes(uint8_t properties)
{
    if (properties >= 9 * 5 * 5)
        return 0;
    unsigned lc = properties % 9, lp = (properties / 9) % 5;
    return 2 * 2 * (1984 + (uint64_t(768) << (lc + lp)));
}

}  // namespace

// A worker's own stream and text buffer, kept from file to file so that a
// buffer's pages are cleared once, not once per file.
struct FilesAhead::Worker {
    explicit Worker(const std::atomic<bool>& abandoned) : input(&abandoned) {}
    ListedFileInput input;
    TextBuffer buffer;
};

// What the decode's grow callback needs.
struct FilesAhead::GrowContext {
    FilesAhead* ahead;
    Worker* worker;
    size_t index;
};

FilesAhead::FilesAhead(const SearchPlan& plan, int listDescriptor, uint64_t listSize, unsigned workers,
                       uint64_t memoryBudget, uint64_t capacity, WorkerPool& pool, uint64_t heldBytesBudget,
                       std::chrono::nanoseconds walkSpin, const BehindDecodeSettings& behind, DecodedSeen decodedSeen)
    : plan_(plan),
      memoryBudget_(memoryBudget),
      capacity_(capacity),
      pool_(pool),
      behind_(behind),
      decodedSeen_(std::move(decodedSeen)),
      searches_(plan, heldBytesBudget, pool),
      // Twice the workers ahead, so that one slow file at the head of the
      // list does not keep the workers that finished early waiting.
      slots_(listDescriptor, listSize, 2 * size_t(workers), roomChanged_, walkSpin),
      workers_(pool)
{
    // A system that refuses a thread leaves the run with those that
    // started, or none.
    while (workerCount_ < workers && workers_.Start([this] { Work(); }))
        ++workerCount_;
}

// The workers' own failures have been handed to the walk entry by entry
// (Work): nothing is left to report.
FilesAhead::~FilesAhead()
{
    slots_.Abandon();
    roomChanged_.Ring();
    try {
        workers_.Wait();
    } catch (...) {
    }
}

void FilesAhead::Drop(TextBuffer& buffer)
{
    uint64_t mapped = buffer.mapped;
    FreeTextBuffer(buffer);
    Unreserve(mapped);
}

bool FilesAhead::Reserve(size_t index, uint64_t bytes)
{
    // The file the walk waits for always goes ahead, so the budget can never
    // stop the run; the others wait for room. The look for room takes it
    // when there is, so it is taken once: WaitUntil looks no more once a
    // look has said yes.
    bool granted = false;
    roomChanged_.WaitUntil([&] {
        if (slots_.abandoned())
            return true;
        uint64_t held = held_.load();
        while (index == slots_.NextToTake() || held + bytes <= memoryBudget_) {
            if (held_.compare_exchange_weak(held, held + bytes))
                return granted = true;
        }
        return false;
    });
    return granted;
}

void FilesAhead::Unreserve(uint64_t bytes)
{
    if (bytes == 0)
        return;
    held_.fetch_sub(bytes);
    roomChanged_.Ring();
}

// Makes the worker's buffer hold at least `size` bytes, within the budget.
bool FilesAhead::Enlarge(Worker& worker, size_t index, uint64_t size)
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

bool FilesAhead::Grow(GrowableMemory& memory, uint64_t needed)
{
    auto& context = *static_cast<GrowContext*>(memory.context);
    if (!context.ahead->Enlarge(*context.worker, context.index, needed))
        return false;
    memory.bytes = context.worker->buffer.bytes;
    memory.size = context.worker->buffer.mapped;
    return true;
}

// Whatever a file's decode or search throws leaves that file to the walk,
// which decodes it as on one processor; the worker goes on with the next.
void FilesAhead::Work()
{
    Worker worker(slots_.abandoned());

    size_t index;
    const std::string* entry;
    while (slots_.Claim(index, entry)) {
        try {
            DoFile(worker, index, *entry);
        } catch (const std::exception&) {
            slots_.Publish(index, false, DecodedFile{});
        }
    }
    Drop(worker.buffer);
}

// A worker's task for one claimed file: memory reserved and decoded (Decode,
// a big text searched behind its decoder meanwhile), searched, published.
// The worker holds its processor from the claim until just before the
// publication, and none while it waits for a slot: once the walk has taken a
// file, the processor of the worker that did it is idle again.
void FilesAhead::DoFile(Worker& worker, size_t index, const std::string& entry)
{
    std::optional<ProcessorInUse> working(std::in_place, pool_);
    DecodedFile decoded;
    std::unique_ptr<SearchBehindDecode> behind;  // scans the text as it comes, where the buffer never moves
    const bool usable = Decode(worker, index, entry, decoded, behind);
    if (usable) {
        if (decodedSeen_)
            decodedSeen_(index, decoded);
        // Held for its turn; hit lines or memory refused leave it to the walk.
        searches_.SearchFile(index, decoded, behind.get());
    }
    behind.reset();  // its scans end before the buffer serves another file
    decoded.text = nullptr;  // the buffer serves the worker's next file
    working.reset();

    slots_.Publish(index, usable, decoded);
}

// Decodes the file into the worker's buffer, within the memory budget. true
// when it was decoded whole, or as far as the file allows: a decode that
// failed for this worker alone (memory refused, a read that failed, the
// work abandoned) is the walk's to do again.
bool FilesAhead::Decode(Worker& worker, size_t index, const std::string& entry, DecodedFile& decoded,
                        std::unique_ptr<SearchBehindDecode>& behind)
{
    bool usable = false;
    int32_t t0;
    ListedFileInput& input = worker.input;
    if (!OpenListedFile(entry.c_str(), input, decoded, t0))
        return false;
    // The header tells how much room the text and the coder need; it is in
    // the file's start, which the decode is handed first.
    const uint8_t* header = input.start;
    bool whole = input.startFill >= containerHeaderSize;
    uint64_t declared = whole ? HeaderDeclaredSize(header) : 0;
    uint64_t guess = std::max(firstRoomOfSizelessText, decoded.compressedLength * guessedPackingRatio);
    uint64_t room = std::min(capacity_, declared != ~uint64_t(0) ? declared : guess);
    uint64_t tables = whole ? CoderTableBytes(header[0]) : 0;
    FollowDecode follow(worker.buffer);  // fills the buffer's pages ahead of the decode
    if (Reserve(index, tables)) {
        if (Enlarge(worker, index, std::max<uint64_t>(room, 1))) {
            t0 = ProgramClock();  // the waits for room are not decoding
            GrowContext context{this, &worker, index};
            GrowableMemory memory{worker.buffer.bytes, worker.buffer.mapped, capacity_, Grow, &context};
            // Only where the text never moves (a reserved range).
            if (worker.buffer.reserved != 0)
                behind = SearchBehind(worker.buffer.bytes, declared);
            memory.progress = follow.Progress(behind ? behind->Progress() : nullptr);
            uint64_t declaredSize = 0;
            decoded.result = DecodeFileToMemory(input.stream, memory, declaredSize, decoded.deliveredSize);
            decoded.text = worker.buffer.bytes;
            NoteInputEnding(input, decoded);
            // Refused memory or a failed read may be this worker's lot
            // alone (limits, descriptors, abandonment): the walk decides.
            usable = decoded.result != SZ_ERROR_MEM && decoded.result != SZ_ERROR_READ &&
                     !slots_.abandoned().load(std::memory_order_relaxed);
        }
        Unreserve(tables);
    }
    CloseListedFile(input, decoded, t0);
    return usable;
}

// The search behind the decoder, for a text that may be big enough; null
// for the others, and where there is no memory for it (the text is then
// searched once decoded).
std::unique_ptr<SearchBehindDecode> FilesAhead::SearchBehind(const uint8_t* text, uint64_t declaredSize)
{
    // A size the header gives settles it now; a text of none may still grow.
    if (declaredSize != ~uint64_t(0) && declaredSize < behind_.leastText)
        return nullptr;
    try {
        return std::make_unique<SearchBehindDecode>(plan_, text, declaredSize, pool_, behind_);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<FileAhead> FilesAhead::Take(size_t index, const char* entry)
{
    const std::optional<DecodedFile> taken = slots_.Take(index, entry);
    // Taken in every case, so that its held lines leave the budget.
    std::unique_ptr<FileSearch> search = searches_.Take(index);
    if (!taken || !search)
        return nullptr;
    // The walk decodes the file it finds now: a worker's file counts only
    // if the name still leads to the file, unchanged, that the worker read.
    struct stat info;
    if (stat(entry, &info) != 0 || !SameFile(IdentityOf(info), taken->identity))
        return nullptr;
    return std::make_unique<FileAhead>(FileAhead{*taken, std::move(search)});
}
