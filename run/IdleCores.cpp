#include "run/IdleCores.h"

#include <algorithm>
#include <cstdint>

IdleCores idleCores;

void IdleCores::Start(unsigned processors, unsigned decoders, size_t files)
{
    std::lock_guard<std::mutex> lock(mutex_);
    processors_ = processors;
    decoders_ = decoders;
    filesToDecode_ = files;
}

void IdleCores::FileDecoded()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (filesToDecode_ > 0)
        --filesToDecode_;
}

void IdleCores::SearchBegins()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++searching_;
}

void IdleCores::SearchEnds()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --searching_;
}

unsigned IdleCores::Idle() const
{
    const unsigned notSearching = decoders_ > searching_ ? decoders_ - searching_ : 0;
    const size_t decoding = std::min<size_t>(notSearching, filesToDecode_);
    const size_t busy = decoding + searching_ + lent_;
    return busy < processors_ ? unsigned(processors_ - busy) : 0;
}

unsigned IdleCores::Borrow(unsigned wanted)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const unsigned granted = std::min(wanted, Idle());
    lent_ += granted;
    return granted;
}

void IdleCores::GiveBack(unsigned count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lent_ -= count;
}

unsigned SearchStretches(uint32_t n, unsigned& borrowed)
{
    // Below this a stretch's scan is over before a thread is under way.
    constexpr uint32_t leastStretch = 2u << 20;
    borrowed = n / leastStretch > 1 ? idleCores.Borrow(n / leastStretch - 1) : 0;
    return 1 + borrowed;
}
