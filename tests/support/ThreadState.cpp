/*
 * Reads the state of threads and processes from /proc, where each answer is a snapshot that may be
 * outdated as soon as it is returned. SystemCallOf does the main work: it rules out ended threads
 * by their state letter, then reads the current call. WaitUntilAsleep repeats it until the call is
 * a futex wait.
 */
#include "tests/support/ThreadState.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::string TaskPath(pid_t pid, pid_t tid)
{
    return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
}

}  // namespace

pid_t ThisThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

void WaitUntilAsleep(pid_t tid)
{
    for (;;) {
        const long call = SystemCallOf(getpid(), tid);
        // A failed ASSERT_NE returns from this function only; the calling test is marked failed
        // but runs on.
        ASSERT_NE(call, -2) << "thread " << tid << " has ended";
        if (call == SYS_futex)
            return;
        std::this_thread::yield();
    }
}

std::vector<pid_t> ThreadsOf(pid_t pid)
{
    std::vector<pid_t> threads;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed))
        threads.push_back(pid_t(std::atol(entry.path().filename().c_str())));
    return threads;
}

long SystemCallOf(pid_t pid, pid_t tid)
{
    // A thread that has ended but not been waited for is a zombie ('Z'),
    // which still has its files.
    std::ifstream stat(TaskPath(pid, tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -2;
    // The thread's name stands in parentheses and may itself hold spaces or ')', so the last ')'
    // is sought: in "7 (a) b) S 1" the state letter S is two places after it.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= line.size() || line[nameEnd + 2] == 'Z' ||
        line[nameEnd + 2] == 'X')
        return -2;
    std::ifstream file(TaskPath(pid, tid) + "/syscall");
    std::string number;  // "running", or the number of the call it is in
    if (!(file >> number))
        return -2;
    if (number == "running")
        return -1;
    return std::atol(number.c_str());
}

uint64_t BytesReadBy(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string field;
    uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "rchar:")
            return value;
    }
    return 0;
}
