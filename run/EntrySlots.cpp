#include "run/EntrySlots.h"

#include <new>

EntrySlots::EntrySlots(int listDescriptor, uint64_t listSize, size_t lookahead, Doorbell& walkMoved,
                       std::chrono::nanoseconds walkSpin)
    : size_(lookahead + 1),
      walkSpin_(walkSpin),
      slots_(std::make_unique<Slot[]>(lookahead + 1)),
      walkMoved_(walkMoved),
      list_(listDescriptor, listSize)
{
    // At first each slot is free for the entry of its own number.
    for (size_t i = 0; i < size_; ++i)
        slots_[i].freeFor.store(uint32_t(i));
}

bool EntrySlots::Claim(size_t& index, const std::string*& entry)
{
    const size_t claim = claimed_.fetch_add(1);
    Slot& slot = SlotOf(claim);
    slot.freed.WaitUntil([&] { return Ended(claim) || SlotFree(claim); });
    if (!Ended(claim) && named_.load() <= claim)
        NameUpTo(claim);
    if (Ended(claim))
        return false;
    index = claim;
    entry = &slot.entry;
    return true;
}

// The entries up to the claimed one have free slots: the walk took their
// earlier tenants before that of the claimed one. Those after it are named
// too as far as their slots are free, for the workers that come next.
void EntrySlots::NameUpTo(size_t index)
{
    std::lock_guard<std::mutex> lock(listMutex_);
    size_t next = named_.load();
    while (listEnd_.load() == SIZE_MAX && (next <= index || SlotFree(next))) {
        // Memory refused here ends the work ahead; the walk does the rest.
        bool got = false;
        try {
            got = list_.Next(SlotOf(next).entry, abandoned_);
        } catch (const std::bad_alloc&) {
        }
        if (!got) {
            listEnd_.store(next);
            RingEveryone();  // the workers past the end, and the walk if it waits there
            return;
        }
        named_.store(++next);
    }
}

void EntrySlots::Publish(size_t index, bool usable, const DecodedFile& decoded)
{
    Slot& slot = SlotOf(index);
    slot.usable = usable;
    slot.decoded = decoded;
    slot.done.store(uint32_t(index + 1));
    if (nextToTake_.load() == index)
        walkBell_.Ring();
}

std::optional<DecodedFile> EntrySlots::Take(size_t index, const char* entry)
{
    if (nextToTake_.exchange(index) != index)
        walkMoved_.Ring();
    Slot& slot = SlotOf(index);
    const uint32_t done = uint32_t(index + 1);
    // The workers are never all busy with later entries, so they come to
    // this one unless the list ended before it.
    walkBell_.WaitUntil([&] { return slot.done.load() == done || Ended(index); }, walkSpin_);
    if (slot.done.load() != done)
        return std::nullopt;  // the walk's own
    std::optional<DecodedFile> taken;
    if (slot.usable && slot.entry == entry)
        taken = slot.decoded;
    // The walk moves on before the slot is freed, so that the entry that
    // takes it is never more than the lookahead ahead.
    nextToTake_.store(index + 1);
    slot.freeFor.store(uint32_t(index + size_));
    slot.freed.Ring();
    walkMoved_.Ring();
    return taken;
}

void EntrySlots::Abandon()
{
    abandoned_.store(true);
    RingEveryone();
}

void EntrySlots::RingEveryone()
{
    walkBell_.Ring();
    for (size_t i = 0; i < size_; ++i)
        slots_[i].freed.Ring();
}
