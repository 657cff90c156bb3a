// A watcher's thread starts with the signals it is asked to hold (so that
// their handlers run on the walk's thread), and leaves the calling thread's
// own mask as it was.
#include "platform/WatcherThread.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

struct Blocked {
    bool fatal = false;  // SIGTERM and SIGINT
    bool jobControl = false;  // SIGTSTP and SIGCONT
};

Blocked BlockedHere()
{
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    return {sigismember(&blocked, SIGTERM) == 1 && sigismember(&blocked, SIGINT) == 1,
            sigismember(&blocked, SIGTSTP) == 1 && sigismember(&blocked, SIGCONT) == 1};
}

TEST(WatcherThread, HoldsTheSignalsAskedForAndLeavesTheCallersMask)
{
    const struct {
        WatcherThread::Held held;
        bool jobControl;
    } cases[] = {{WatcherThread::Held::fatalSignals, false}, {WatcherThread::Held::allSignals, true}};
    const Blocked before = BlockedHere();
    ASSERT_FALSE(before.fatal);
    for (const auto& c : cases) {
        Blocked seen;
        WatcherThread watcher;
        ASSERT_TRUE(watcher.Start([&] { seen = BlockedHere(); }, c.held));
        watcher.Join();
        EXPECT_TRUE(seen.fatal);
        EXPECT_EQ(seen.jobControl, c.jobControl);
        const Blocked after = BlockedHere();
        EXPECT_EQ(after.fatal, before.fatal);
        EXPECT_EQ(after.jobControl, before.jobControl);
    }
}

// A second start waits for the first thread; a watcher that goes joins its
// thread, so what the thread uses may go right after it.
TEST(WatcherThread, AnotherStartOrItsEndWaitsForTheThread)
{
    int runs = 0;
    {
        WatcherThread watcher;
        ASSERT_TRUE(watcher.Start([&] { ++runs; }));
        ASSERT_TRUE(watcher.Start([&] { ++runs; }));
    }
    EXPECT_EQ(runs, 2);
    WatcherThread never;
    never.Join();  // none runs: nothing to wait for
}

}  // namespace
