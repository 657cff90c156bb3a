#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TaskGroup;

// The program's worker threads and its processors, one of each for the
// whole process: every thread that does the program's work runs here (the
// platform's own watchers aside: the Esc watch, the progress line's drawer,
// the page filler ahead of a decode), and every processor it works on is
// counted here.
//
// Threads: a task handed over through a TaskGroup runs on a thread of its
// own at once (an idle one, or one started for it), so a task may wait for
// the tasks it hands over itself. A thread that the system refuses leaves
// the task to its caller. Threads are kept once started, with the fatal
// signals held (FatalSignals.h), and joined when the pool goes.
//
// Processors: who is busy is counted, not guessed. A thread that works holds
// its processor (ProcessorInUse) while it does; a search that wants more
// borrows the idle rest (ProcessorLoan). Both are guards: whatever way a
// piece of work ends, its processors come back.
class WorkerPool {
public:
    // Called before each thread the pool starts, with the threads started
    // so far; what it throws stands for the system's refusal (tests).
    using BeforeThreadStart = std::function<void(size_t started)>;

    explicit WorkerPool(unsigned processors, BeforeThreadStart beforeThreadStart = nullptr);
    // Every TaskGroup on the pool has gone before it (each waits for its tasks).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned processors() const { return processors_; }
    // Processors in use now: held by working threads or lent.
    unsigned Busy() const { return busy_.load(); }
    // Threads started, working or waiting for a task.
    size_t Threads();
    // Ends the threads that wait for a task, so that their stacks' memory
    // comes back (a run that must go on as on one processor), when no task
    // is under way; a later task starts a thread again.
    void EndIdleThreads();
    // Tasks handed over and not yet ended.
    size_t TasksUnderWay();

private:
    friend class TaskGroup;
    friend class ProcessorLoan;
    friend class ProcessorInUse;

    struct Job {
        TaskGroup* group;
        std::function<void()> task;
    };

    bool Hand(TaskGroup& group, std::function<void()>& task);
    void Serve();
    void Run(Job& job);
    unsigned Borrow(unsigned wanted);
    void GiveBack(unsigned count);

    const unsigned processors_;
    const BeforeThreadStart beforeThreadStart_;
    std::atomic<unsigned> busy_{0};  // a compare-and-swap lends, so two loans never take one processor

    std::mutex mutex_;  // guards what follows
    std::condition_variable jobCame_;  // for the waiting threads
    std::deque<Job> jobs_;  // handed over, not yet taken: each has a waiting thread of its own
    size_t waiting_ = 0;  // threads asleep on jobCame_ (or just woken, not yet looking)
    size_t underWay_ = 0;  // jobs queued or running
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Tasks handed to the pool together and waited for together. Whatever way
// the group's scope is left, its destructor first waits for every task, so
// that what they use outlives them.
class TaskGroup {
public:
    explicit TaskGroup(WorkerPool& pool) : pool_(pool) {}
    // Waits for the tasks; an exception that Wait did not take is dropped
    // (the scope is left by another one, or the caller asked for none).
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Runs `task` on a thread of the pool from now on. false when there is
    // no thread to be had (the system refused one, or the memory to hand it
    // over): the task is not run, and its work is the caller's.
    bool Start(std::function<void()> task);

    // Waits for every task started; then throws the first exception a task
    // ended with (the others ran to their end), once.
    void Wait();
    // Waits up to `timeout`: true when every task has ended (an exception is
    // kept for Wait).
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    friend class WorkerPool;
    void Ended(std::exception_ptr failure);

    WorkerPool& pool_;
    std::mutex mutex_;  // guards what follows
    std::condition_variable ended_;
    size_t running_ = 0;
    std::exception_ptr failure_;
};

// Up to `wanted` of the pool's idle processors, perhaps none, given back
// when the loan goes.
class ProcessorLoan {
public:
    ProcessorLoan(WorkerPool& pool, unsigned wanted) : pool_(pool), count_(pool.Borrow(wanted)) {}
    ~ProcessorLoan() { pool_.GiveBack(count_); }
    ProcessorLoan(const ProcessorLoan&) = delete;
    ProcessorLoan& operator=(const ProcessorLoan&) = delete;

    unsigned count() const { return count_; }
    // Gives `count` of them back early (those the work found no thread for).
    void GiveBack(unsigned count);

private:
    WorkerPool& pool_;
    unsigned count_;
};

// The calling thread's processor, counted busy while it works, however many
// others are.
class ProcessorInUse {
public:
    explicit ProcessorInUse(WorkerPool& pool) : pool_(pool) { pool_.busy_.fetch_add(1); }
    ~ProcessorInUse() { pool_.GiveBack(1); }
    ProcessorInUse(const ProcessorInUse&) = delete;
    ProcessorInUse& operator=(const ProcessorInUse&) = delete;

private:
    WorkerPool& pool_;
};
