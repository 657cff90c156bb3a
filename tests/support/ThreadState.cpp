#include "tests/support/ThreadState.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

pid_t ThisThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

void WaitUntilAsleep(pid_t tid)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const std::string futex = std::to_string(SYS_futex);
    for (;;) {
        std::ifstream file(path);
        std::string number;  // "running", or the number of the call it is in
        ASSERT_TRUE(file >> number) << "no " << path;
        if (number == futex)
            return;
        std::this_thread::yield();
    }
}
