#include "platform/JobControl.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

struct Callbacks {
    void (*beforeStop)();
    void (*afterContinue)();
};
const int callbackRoom = 8;
Callbacks callbacks[callbackRoom];
std::atomic<int> callbackCount{0};
bool handlersInstalled = false;

sigset_t JobSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTSTP);
    sigaddset(&signals, SIGCONT);
    return signals;
}

void RunAfterContinue()
{
    int count = callbackCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (callbacks[i].afterContinue)
            callbacks[i].afterContinue();
    }
}

void HandleContinue(int)
{
    int savedErrno = errno;
    RunAfterContinue();
    errno = savedErrno;
}

// The callbacks, then the stop itself: the signal's default action, with our
// handler back in place once the program goes on.
void HandleStop(int signalNumber)
{
    int savedErrno = errno;
    int count = callbackCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (callbacks[i].beforeStop)
            callbacks[i].beforeStop();
    }
    struct sigaction byDefault = {}, ours;
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    // Blocked while its handler runs: raised now, it stops the program as
    // soon as it is let through, and the program goes on from there.
    raise(signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    sigaction(signalNumber, &ours, nullptr);
    RunAfterContinue();
    errno = savedErrno;
}

void Install(int signalNumber, void (*handler)(int))
{
    struct sigaction current;
    if (sigaction(signalNumber, nullptr, &current) != 0)
        return;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

bool OnJobStop(void (*beforeStop)(), void (*afterContinue)())
{
    int count = callbackCount.load();
    for (int i = 0; i < count; ++i) {
        if (callbacks[i].beforeStop == beforeStop && callbacks[i].afterContinue == afterContinue)
            return true;
    }
    if (count == callbackRoom)
        return false;
    callbacks[count] = {beforeStop, afterContinue};
    callbackCount.store(count + 1, std::memory_order_release);
    if (!handlersInstalled) {
        handlersInstalled = true;
        Install(SIGTSTP, HandleStop);
        Install(SIGCONT, HandleContinue);
    }
    return true;
}

JobSignalsHeld::JobSignalsHeld()
{
    const sigset_t signals = JobSignals();
    pthread_sigmask(SIG_BLOCK, &signals, &previous_);
}

JobSignalsHeld::~JobSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
