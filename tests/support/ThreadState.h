#pragma once
#include <sys/types.h>

#include <cstdint>
#include <vector>

// What the kernel tells of a process's threads in /proc: a test that must
// act once a thread waits, or has read what it was given, waits for that
// state, never for a guessed time.

// The kernel's id of the calling thread, for WaitUntilAsleep.
pid_t ThisThreadId();

// Returns once thread `tid` of this process sleeps in a futex wait (a
// condition variable, a lock, a Doorbell).
void WaitUntilAsleep(pid_t tid);

// The threads of process `pid` (this one's: getpid()), by the kernel's ids;
// empty once it has gone.
std::vector<pid_t> ThreadsOf(pid_t pid);

// The system call thread `tid` of process `pid` is in, from
// /proc/PID/task/TID/syscall: its number (SYS_poll, SYS_futex, ...); -1
// while the thread runs outside one; -2 once it has ended.
long SystemCallOf(pid_t pid, pid_t tid);

// Bytes process `pid` has read so far with read(2) and its kin, all its
// threads together (rchar of /proc/PID/io).
uint64_t BytesReadBy(pid_t pid);
