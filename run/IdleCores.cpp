#include "run/IdleCores.h"

#include <algorithm>
#include <cstdint>

void IdleCores::Start(unsigned processors, unsigned decoders, size_t files)
{
    filesToDecode_.store(files);
    decoders_.store(decoders);
    processors_.store(processors);
}

void IdleCores::DecodersRunning(unsigned decoders)
{
    decoders_.store(decoders);
}

void IdleCores::FileDecoded()
{
    size_t left = filesToDecode_.load();
    // Stops at zero, where one more step would wrap the unsigned count; a failed exchange reloads
    // `left`.
    while (left > 0 && !filesToDecode_.compare_exchange_weak(left, left - 1)) {
    }
}

void IdleCores::SearchBegins()
{
    searching_.fetch_add(1);
}

void IdleCores::SearchEnds()
{
    searching_.fetch_sub(1);
}

unsigned IdleCores::Idle(unsigned lent) const
{
    const unsigned decoders = decoders_.load(), searching = searching_.load();
    const unsigned notSearching = decoders > searching ? decoders - searching : 0;
    // Files left cap the decoders counted: with 8 processors, 6 decoders, 2 searching, 1 file left
    // and none lent, 1 + 2 are busy and 5 idle.
    const size_t decoding = std::min<size_t>(notSearching, filesToDecode_.load());
    const size_t busy = decoding + searching + lent;
    const unsigned processors = processors_.load();
    return busy < processors ? unsigned(processors - busy) : 0;
}

// Lent only if no other loan came in between, so that two loans never take
// the same idle processor.
unsigned IdleCores::Borrow(unsigned wanted)
{
    unsigned lent = lent_.load();
    for (;;) {
        const unsigned granted = std::min(wanted, Idle(lent));
        if (granted == 0 || lent_.compare_exchange_weak(lent, lent + granted))
            return granted;
    }
}

void IdleCores::GiveBack(unsigned count)
{
    if (count != 0)
        lent_.fetch_sub(count);
}

unsigned IdleCores::Lent()
{
    return lent_.load();
}

namespace {

// Below this a stretch's scan is over before a thread is under way.
constexpr uint32_t leastStretch = 2u << 20;

}  // namespace

IdleCoreLoan::IdleCoreLoan(IdleCores& cores, uint32_t textLength)
    : cores_(cores), borrowed_(textLength / leastStretch > 1 ? cores.Borrow(textLength / leastStretch - 1) : 0)
{}

IdleCoreLoan::~IdleCoreLoan()
{
    cores_.GiveBack(borrowed_);
}
