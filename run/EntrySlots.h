#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Doorbell.h"
#include "run/ListFileLookahead.h"
#include "run/ListedFileDecode.h"

// The list's entries on their way from the workers that decode them ahead to
// the walk that takes them in order, without a lock on the way of each file.
//
// A ring of slots, one for each of the `lookahead` entries after the one the
// walk waits for and one for that entry: entry i lives in slot i % size. A
// worker claims the next entry with one atomic step; it may start it once the
// walk has taken the entry that had its slot before, so no worker runs more
// than `lookahead` entries ahead of the walk. The names come from the list,
// read by one worker at a time, a batch of entries whose slots are free at
// once; the walk waits on the slot of its entry alone.
class EntrySlots {
public:
    // Entries from the first `listSize` bytes of the ListFile open on
    // `listDescriptor`. `walkMoved` is rung whenever the entry the walk
    // waits for moves on. The walk spins for up to `walkSpin` for its entry
    // before it sleeps.
    EntrySlots(int listDescriptor, uint64_t listSize, size_t lookahead, Doorbell& walkMoved,
               std::chrono::nanoseconds walkSpin);
    EntrySlots(const EntrySlots&) = delete;
    EntrySlots& operator=(const EntrySlots&) = delete;

    // Workers: the next entry to decode, its index and its name (valid until
    // it is published), once its slot is free. false when the list has ended
    // or the work is abandoned.
    bool Claim(size_t& index, const std::string*& entry);
    // Hands entry `index` to the walk: decoded whole (`usable`), or left to it.
    void Publish(size_t index, bool usable, const DecodedFile& decoded);

    // The walk: entry `index`, named `entry`, as a worker decoded it, waiting
    // for it if need be; nothing when the walk must decode it itself (the
    // list ended before it for the workers, or it was not decoded whole, or
    // the name differs). Entries are taken in order, each once.
    std::optional<DecodedFile> Take(size_t index, const char* entry);
    // The entry the walk waits for, or will next.
    size_t NextToTake() const { return nextToTake_.load(); }

    // Ends every wait; no entry is claimed afterwards.
    void Abandon();
    const std::atomic<bool>& abandoned() const { return abandoned_; }

private:
    struct Slot {
        // Written by the worker that reads the list, before `named_` passes
        // the slot's entry; read by the worker that claims it and the walk.
        std::string entry;
        // Written by the worker that claimed the entry before `done` is set;
        // read by the walk after.
        bool usable = false;
        DecodedFile decoded;
        // Their low 32 bits are enough: who looks at a slot is never further
        // from its tenant than the lookahead and one claim per worker.
        std::atomic<uint32_t> done{0};  // the entry's index + 1 once published (its low 32 bits)
        std::atomic<uint32_t> freeFor{0};  // the index (low 32 bits) of the entry that may use the slot
        Doorbell freed;  // rung by the walk when it frees the slot
    };

    Slot& SlotOf(size_t index) { return slots_[index % size_]; }
    bool SlotFree(size_t index) { return SlotOf(index).freeFor.load() == uint32_t(index); }
    bool Ended(size_t index) const { return abandoned_.load() || listEnd_.load() <= index; }
    void NameUpTo(size_t index);
    void RingEveryone();

    const size_t size_;
    const std::chrono::nanoseconds walkSpin_;
    const std::unique_ptr<Slot[]> slots_;
    Doorbell& walkMoved_;
    Doorbell walkBell_;  // rung when the walk's entry is published or the list ends

    std::mutex listMutex_;  // held by the worker that reads the list
    ListFileLookahead list_;  // guarded by listMutex_
    std::atomic<size_t> named_{0};  // entries before it have their names in their slots
    std::atomic<size_t> listEnd_{SIZE_MAX};  // the entries the list gave the workers, once it ended
    std::atomic<size_t> claimed_{0};  // the next entry to claim
    std::atomic<size_t> nextToTake_{0};  // written by the walk
    std::atomic<bool> abandoned_{false};
};
