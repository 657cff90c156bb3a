#include "platform/FatalSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

const int fatalSignals[] = {
    SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGABRT, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM,
    SIGXCPU, SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,
};
const int fatalSignalCount = sizeof fatalSignals / sizeof *fatalSignals;

struct sigaction previousActions[fatalSignalCount];

const int callbackRoom = 8;
void (*callbacks[callbackRoom])();
std::atomic<int> callbackCount{0};
bool handlersInstalled = false;

// Set by the first handler that runs; a second fatal signal on another thread
// waits for the first to finish the callbacks and end the program.
std::atomic<bool> dying{false};

// The signals the processor raises when an instruction faults.
bool IsFaultSignal(int signalNumber)
{
    return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE ||
           signalNumber == SIGILL;
}

// A fault the processor raised (not one sent with kill) comes back when the
// faulting instruction runs again, so returning hands it to the previous
// action with its own address and cause.
bool IsHardwareFault(int signalNumber, const siginfo_t* info)
{
    return IsFaultSignal(signalNumber) && info != nullptr && info->si_code > 0;
}

int IndexOf(int signalNumber)
{
    for (int i = 0; i < fatalSignalCount; ++i) {
        if (fatalSignals[i] == signalNumber)
            return i;
    }
    return -1;
}

void HandleFatalSignal(int signalNumber, siginfo_t* info, void*)
{
    int savedErrno = errno;
    if (dying.exchange(true)) {
        for (;;)
            pause();
    }
    int count = callbackCount.load();
    for (int i = 0; i < count; ++i)
        callbacks[i]();

    int index = IndexOf(signalNumber);
    if (index >= 0)
        sigaction(signalNumber, &previousActions[index], nullptr);
    if (IsHardwareFault(signalNumber, info)) {
        errno = savedErrno;
        return;
    }
    // The signal is blocked while its handler runs: raised now, it is
    // delivered with the previous action as soon as it is let through.
    raise(signalNumber);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    errno = savedErrno;
}

void InstallHandlers()
{
    struct sigaction action = {};
    action.sa_sigaction = HandleFatalSignal;
    action.sa_flags = SA_SIGINFO;
    // No second fatal signal interrupts the callbacks halfway.
    sigemptyset(&action.sa_mask);
    for (int signalNumber : fatalSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (int i = 0; i < fatalSignalCount; ++i) {
        if (sigaction(fatalSignals[i], nullptr, &previousActions[i]) != 0)
            continue;
        if (previousActions[i].sa_handler == SIG_IGN)
            continue;
        sigaction(fatalSignals[i], &action, nullptr);
    }
}

}  // namespace

bool OnFatalSignal(void (*callback)())
{
    int count = callbackCount.load();
    for (int i = 0; i < count; ++i) {
        if (callbacks[i] == callback)
            return true;
    }
    if (count == callbackRoom)
        return false;
    callbacks[count] = callback;
    callbackCount.store(count + 1);
    if (!handlersInstalled) {
        handlersInstalled = true;
        InstallHandlers();
    }
    return true;
}

FatalSignalsHeld::FatalSignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : fatalSignals) {
        // A real fault cannot be held back; blocking it only loses the callbacks.
        if (!IsFaultSignal(signalNumber))
            sigaddset(&held, signalNumber);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

FatalSignalsHeld::~FatalSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
