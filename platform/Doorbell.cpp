#include "platform/Doorbell.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// The kernel's futex, not std::atomic::wait: the library's wait yields the
// processor a few times before it sleeps (a system call each), where the
// waiter here has spun already.
void Doorbell::Sleep(uint32_t rung)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&rings_), FUTEX_WAIT_PRIVATE, rung, nullptr, nullptr, 0);
}

void Doorbell::WakeAll()
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&rings_), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}
