#pragma once
#include <functional>
#include <thread>

// A thread of a watcher's own, beside the WorkerPool: the Esc watch, the
// progress line's drawer, the fill of pages ahead of a decode. Each lives as
// long as what it watches and mostly waits on it, so it holds none of the
// processors the pool counts. Like every thread of the program it starts with
// signals held (the fatal ones, or every one), so that their handlers run on
// the thread that runs the walk. A thread the system refuses (a process
// limit, no memory) leaves it not running, and the caller goes without.
class WatcherThread {
public:
    enum class Held { fatalSignals, allSignals };

    WatcherThread() = default;
    ~WatcherThread() { Join(); }
    WatcherThread(const WatcherThread&) = delete;
    WatcherThread& operator=(const WatcherThread&) = delete;

    // Waits for an earlier thread, then runs `body` on a new one; false when
    // none could be started (`body` has not run).
    bool Start(std::function<void()> body, Held held = Held::fatalSignals);
    // Waits for the thread's end, if one runs.
    void Join();

private:
    std::thread thread_;
};
