#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

// Where threads wait for some condition that other threads make true, without
// a lock: a waiter may spin a little (for a condition soon true, the cheapest
// wait), then sleeps until the bell rings; whoever changes what a waiter
// looks at rings it. Ringing costs a system call only while someone sleeps.
//
// The condition must read, and the ringer must write before ringing, atomics
// in their default (sequentially consistent) order: then either the waiter
// sees the change or the ringer sees the waiter, and no wake-up is lost.
class Doorbell {
public:
    // Returns once `ready()` is true; spins for up to `spin` first, checking
    // it between pause instructions. `ready` may take what it finds (a
    // compare-and-swap): it may be called any number of times, but once it
    // has returned true it is not called again and WaitUntil returns.
    template <typename Ready>
    void WaitUntil(Ready ready, std::chrono::nanoseconds spin = std::chrono::nanoseconds(0))
    {
        if (ready() || (spin.count() > 0 && SpinUntil(ready, spin)))
            return;
        for (;;) {
            const uint32_t rung = rings_.load();
            waiters_.fetch_add(1);
            const bool done = ready();
            if (!done)
                Sleep(rung);
            waiters_.fetch_sub(1);
            if (done || ready())
                return;
        }
    }

    // Wakes the sleepers, if any.
    void Ring()
    {
        if (waiters_.load() == 0)
            return;
        rings_.fetch_add(1);
        WakeAll();
    }

private:
    void Sleep(uint32_t rung);  // unless rings_ moved from `rung`
    void WakeAll();

    template <typename Ready>
    static bool SpinUntil(Ready& ready, std::chrono::nanoseconds spin)
    {
        const auto until = std::chrono::steady_clock::now() + spin;
        do {
            for (int i = 0; i < 32; ++i) {
                Pause();
                if (ready())
                    return true;
            }
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    // Tells the processor this is a spin: the other hardware thread of its
    // core runs meanwhile, and leaving the loop costs no pipeline flush.
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
    std::atomic<uint32_t> rings_{0};  // bumped by Ring while someone sleeps
    std::atomic<uint32_t> waiters_{0};  // threads between their last look and their sleep
};
