#pragma once
#include <sys/types.h>

// The kernel's id of the calling thread, for WaitUntilAsleep.
pid_t ThisThreadId();

// Returns once thread `tid` of this process sleeps in a futex wait (a
// condition variable, a lock, a Doorbell), as the kernel tells in
// /proc/self/task/TID/syscall: a test that must act while a waiter sleeps
// waits for that, never for a guessed time.
void WaitUntilAsleep(pid_t tid);
