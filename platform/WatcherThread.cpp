#include "platform/WatcherThread.h"

#include <pthread.h>
#include <signal.h>

#include <exception>

#include "platform/FatalSignals.h"

namespace {

// Every signal held on the calling thread while it lives.
class AllSignalsHeld {
public:
    AllSignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~AllSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    AllSignalsHeld(const AllSignalsHeld&) = delete;
    AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace

bool WatcherThread::Start(std::function<void()> body, Held held)
{
    Join();
    try {
        // The new thread starts with the mask of this one.
        if (held == Held::allSignals) {
            const AllSignalsHeld signalsHeld;
            thread_ = std::thread(std::move(body));
        } else {
            const FatalSignalsHeld signalsHeld;
            thread_ = std::thread(std::move(body));
        }
        return true;
    } catch (const std::exception&) {
        return false;  // std::system_error, or std::bad_alloc for its state
    }
}

void WatcherThread::Join()
{
    if (thread_.joinable())
        thread_.join();
}
