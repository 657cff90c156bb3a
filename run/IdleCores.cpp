#include "run/IdleCores.h"

#include <algorithm>
#include <cstdint>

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

unsigned IdleCores::Lent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lent_;
}

namespace {

// Below this a stretch's scan is over before a thread is under way.
constexpr uint32_t leastStretch = 2u << 20;

}  // namespace

IdleCoreLoan::IdleCoreLoan(IdleCores& cores, uint32_t textLength)
    : cores_(cores), borrowed_(textLength / leastStretch > 1 ? cores.Borrow(textLength / leastStretch - 1) : 0)
{
}

IdleCoreLoan::~IdleCoreLoan()
{
    cores_.GiveBack(borrowed_);
}
