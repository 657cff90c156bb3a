#include "platform/WorkerPool.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <latch>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

// Each task handed over runs at once on a thread of its own: four tasks that
// each wait for all four to be under way end only if they run side by side,
// and a task may wait for tasks it hands over itself.
TEST(WorkerPool, EveryTaskRunsAtOnceOnAThreadOfItsOwn)
{
    WorkerPool pool(1);
    std::latch allUnderWay(5);
    std::atomic<int> done{0};
    {
        TaskGroup group(pool);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(group.Start([&] {
                allUnderWay.arrive_and_wait();
                ++done;
            }));
        }
        ASSERT_TRUE(group.Start([&] {
            TaskGroup inner(pool);
            EXPECT_TRUE(inner.Start([&] { allUnderWay.arrive_and_wait(); }));
            inner.Wait();
            ++done;
        }));
        group.Wait();
    }
    EXPECT_EQ(done.load(), 5);
    EXPECT_EQ(pool.TasksUnderWay(), 0u);
    EXPECT_LE(pool.Threads(), 6u);
}

// A thread the system refuses (a process limit, no memory for its stack)
// leaves the task to its caller: nothing else changes, the tasks started run
// to their end, and the pool goes on with the threads it has.
TEST(WorkerPool, ARefusedThreadLeavesItsTaskToTheCaller)
{
    struct Refusal {
        const char* name;
        void (*refuse)();
    };
    const Refusal refusals[] = {
        {"system_error", [] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); }},
        {"bad_alloc", [] { throw std::bad_alloc(); }},
    };
    for (const Refusal& refusal : refusals) {
        WorkerPool pool(4, [&](size_t started) {
            if (started >= 2)
                refusal.refuse();
        });
        std::latch release(1);
        std::atomic<int> ran{0};
        int leftToCaller = 0;
        {
            TaskGroup group(pool);
            for (int i = 0; i < 4; ++i) {
                if (!group.Start([&] {
                        release.wait();
                        ++ran;
                    }))
                    ++leftToCaller;
            }
            EXPECT_EQ(pool.Threads(), 2u) << refusal.name;
            EXPECT_EQ(pool.TasksUnderWay(), 2u) << refusal.name;
            release.count_down();
            group.Wait();
        }
        EXPECT_EQ(ran.load(), 2) << refusal.name;
        EXPECT_EQ(leftToCaller, 2) << refusal.name;
        EXPECT_EQ(pool.TasksUnderWay(), 0u) << refusal.name;
        EXPECT_EQ(pool.Busy(), 0u) << refusal.name;
    }
}

// A task that throws ends alone: the others run to their end, the waiter
// gets the exception once, nothing is left running, and the pool serves the
// next tasks. A group left without Wait drops the exception, never aborts.
TEST(WorkerPool, AThrowingTaskReachesItsWaiterOnce)
{
    WorkerPool pool(2);
    std::atomic<int> ran{0};
    {
        TaskGroup group(pool);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(group.Start([&, i] {
                const ProcessorInUse working(pool);
                if (i == 1)
                    throw std::runtime_error("task 1 failed");
                ++ran;
            }));
        }
        try {
            group.Wait();
            ADD_FAILURE() << "the task's exception did not reach Wait";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "task 1 failed");
        }
        EXPECT_NO_THROW(group.Wait());
    }
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(pool.TasksUnderWay(), 0u);
    EXPECT_EQ(pool.Busy(), 0u) << "each throwing task gave its processor back";
    {
        TaskGroup unwaited(pool);
        ASSERT_TRUE(unwaited.Start([] { throw std::bad_alloc(); }));
    }
    TaskGroup after(pool);
    ASSERT_TRUE(after.Start([&] { ++ran; }));
    after.Wait();
    EXPECT_EQ(ran.load(), 4);
}

// Who is busy is counted: working threads hold their processor, loans take
// only the idle rest and give them back on every path, early in part too.
TEST(WorkerPool, LoansTakeOnlyIdleProcessorsAndComeBack)
{
    WorkerPool pool(4);
    {
        const ProcessorInUse walk(pool);
        ProcessorLoan loan(pool, 8);
        EXPECT_EQ(loan.count(), 3u);
        EXPECT_EQ(ProcessorLoan(pool, 1).count(), 0u) << "none idle";
        loan.GiveBack(2);
        EXPECT_EQ(pool.Busy(), 2u);
        const ProcessorInUse oneMore(pool);
        const ProcessorInUse andAnother(pool);
        EXPECT_EQ(pool.Busy(), 4u);
        const ProcessorInUse pastTheProcessors(pool);
        EXPECT_EQ(pool.Busy(), 5u) << "working threads count however many there are";
        EXPECT_EQ(ProcessorLoan(pool, 1).count(), 0u);
    }
    EXPECT_EQ(pool.Busy(), 0u);
    try {
        const ProcessorInUse searching(pool);
        const ProcessorLoan loan(pool, 8);
        EXPECT_EQ(loan.count(), 3u);
        throw std::runtime_error("refused");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(pool.Busy(), 0u);
}

// Idle threads can be let go (their stacks' memory back), and the pool
// starts threads again for the tasks after; with a task under way it keeps
// them.
TEST(WorkerPool, IdleThreadsEndAndTasksAfterGetThreadsAgain)
{
    WorkerPool pool(2);
    std::latch release(1);
    {
        TaskGroup group(pool);
        ASSERT_TRUE(group.Start([&] { release.wait(); }));
        ASSERT_TRUE(group.Start([] {}));
        pool.EndIdleThreads();
        EXPECT_EQ(pool.Threads(), 2u) << "a task was under way";
        release.count_down();
        group.Wait();
    }
    pool.EndIdleThreads();
    EXPECT_EQ(pool.Threads(), 0u);
    int ran = 0;
    TaskGroup after(pool);
    ASSERT_TRUE(after.Start([&] { ++ran; }));
    after.Wait();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(pool.Threads(), 1u);
}

// A fatal signal sent to the process is taken by the thread that started
// the run, never by a pool thread.
TEST(WorkerPool, ThreadsRunWithTheFatalSignalsHeld)
{
    WorkerPool pool(1);
    bool held = false;
    TaskGroup group(pool);
    ASSERT_TRUE(group.Start([&] {
        sigset_t blocked;
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        held = sigismember(&blocked, SIGTERM) == 1 && sigismember(&blocked, SIGINT) == 1;
    }));
    group.Wait();
    EXPECT_TRUE(held);
}

}  // namespace
