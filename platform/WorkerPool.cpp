#include "platform/WorkerPool.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/FatalSignals.h"

WorkerPool::WorkerPool(unsigned processors, BeforeThreadStart beforeThreadStart)
    : processors_(processors), beforeThreadStart_(std::move(beforeThreadStart))
{}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    jobCame_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

size_t WorkerPool::Threads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

// A task handed over meanwhile is taken by a thread that is still waiting
// (they look for a task before they end) or by one started for it.
void WorkerPool::EndIdleThreads()
{
    std::vector<std::thread> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (underWay_ != 0)
            return;
        ending.swap(threads_);
        stopping_ = true;
    }
    jobCame_.notify_all();
    for (std::thread& thread : ending)
        thread.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
}

size_t WorkerPool::TasksUnderWay()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return underWay_;
}

// Every queued job has a thread of its own: a waiting one that has not
// taken a job yet, or one started here, with the lock held so that no other
// thread can take the job before the start is known to have worked.
bool WorkerPool::Hand(TaskGroup& group, std::function<void()>& task)
{
    std::unique_lock<std::mutex> lock(mutex_);
    try {
        jobs_.push_back(Job{&group, std::move(task)});
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool threadWaits = waiting_ >= jobs_.size();
    if (!threadWaits) {
        try {
            if (beforeThreadStart_)
                beforeThreadStart_(threads_.size());
            threads_.reserve(threads_.size() + 1);
            const FatalSignalsHeld held;  // a signal is taken by the thread that started the run
            threads_.emplace_back(&WorkerPool::Serve, this);
        } catch (const std::exception&) {
            // A process limit, or no memory for a stack: the caller does the work.
            jobs_.pop_back();
            return false;
        }
    }
    ++underWay_;
    lock.unlock();
    // Woken after the unlock, so that it does not wait for the lock at once.
    if (threadWaits)
        jobCame_.notify_one();
    return true;
}

void WorkerPool::Serve()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!jobs_.empty()) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            Run(job);
            lock.lock();
            continue;
        }
        if (stopping_)
            return;
        ++waiting_;
        jobCame_.wait(lock);
        --waiting_;
    }
}

// The task's captures go before its group hears of its end: they may refer
// to what the group's owner frees once the group is done. The task counts as
// under way until then.
void WorkerPool::Run(Job& job)
{
    std::exception_ptr failure;
    try {
        job.task();
    } catch (...) {
        failure = std::current_exception();
    }
    job.task = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --underWay_;
    }
    job.group->Ended(std::move(failure));
}

// Lent only if no other loan or worker came in between.
unsigned WorkerPool::Borrow(unsigned wanted)
{
    unsigned busy = busy_.load();
    for (;;) {
        const unsigned idle = busy < processors_ ? processors_ - busy : 0;
        const unsigned granted = std::min(wanted, idle);
        if (granted == 0 || busy_.compare_exchange_weak(busy, busy + granted))
            return granted;
    }
}

void WorkerPool::GiveBack(unsigned count)
{
    if (count != 0)
        busy_.fetch_sub(count);
}

TaskGroup::~TaskGroup()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return running_ == 0; });
}

bool TaskGroup::Start(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
    }
    if (pool_.Hand(*this, task))
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    return false;
}

void TaskGroup::Wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return running_ == 0; });
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

bool TaskGroup::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

// Told under the lock: once the waiter sees the count at zero it may end
// the group, and nothing here touches it after the unlock.
void TaskGroup::Ended(std::exception_ptr failure)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure && !failure_)
        failure_ = std::move(failure);
    // Let go under the lock too: the task's thread keeps no hold on the
    // exception, whose last holder is then the waiter that catches it.
    failure = nullptr;
    --running_;
    ended_.notify_all();
}

void ProcessorLoan::GiveBack(unsigned count)
{
    count = std::min(count, count_);
    count_ -= count;
    pool_.GiveBack(count);
}
