#include "platform/FatalSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Signals are numbered 1 to SIGRTMAX, below NSIG.
struct sigaction previousActions[NSIG];
bool handled[NSIG];  // our handler is installed for it

const int callbackRoom = 8;
void (*callbacks[callbackRoom])();
std::atomic<int> callbackCount{0};
bool handlersInstalled = false;

// Set by the first handler that runs; a second fatal signal on another thread
// waits for the first to finish the callbacks and end the program.
std::atomic<bool> dying{false};

// Whether the signal's default action ends the process. Every signal's does
// but these, which ignore, stop or continue it: so a signal the system
// adds to its range (as SIGPWR, SIGSTKFLT, the real-time ones) is handled
// without being named here.
bool EndsTheProcessByDefault(int signalNumber)
{
    switch (signalNumber) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH: return false;
    default: return true;
    }
}

// The signals the processor raises when an instruction faults.
bool IsFaultSignal(int signalNumber)
{
    return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE || signalNumber == SIGILL;
}

// A fault the processor raised (not one sent with kill) comes back when the
// faulting instruction runs again, so returning hands it to the previous
// action with its own address and cause.
bool IsHardwareFault(int signalNumber, const siginfo_t* info)
{
    return IsFaultSignal(signalNumber) && info != nullptr && info->si_code > 0;
}

// The fatal signals: those of the system's range that end the process by
// default and can be caught. Not SIGKILL, and not the ones the C library
// keeps for its threads, whose actions it will not even show.
struct FatalSignalSet {
    int numbers[NSIG];
    int count = 0;
    sigset_t all;  // every fatal signal
    sigset_t holdable;  // all but the faults, which cannot be held back

    FatalSignalSet()
    {
        sigemptyset(&all);
        sigemptyset(&holdable);
        for (int signalNumber = 1; signalNumber <= SIGRTMAX && signalNumber < NSIG; ++signalNumber) {
            struct sigaction current;
            if (signalNumber == SIGKILL || !EndsTheProcessByDefault(signalNumber) ||
                sigaction(signalNumber, nullptr, &current) != 0)
                continue;
            numbers[count++] = signalNumber;
            sigaddset(&all, signalNumber);
            if (!IsFaultSignal(signalNumber))
                sigaddset(&holdable, signalNumber);
        }
    }
};

const FatalSignalSet& FatalSignals()
{
    static const FatalSignalSet set;
    return set;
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

    if (signalNumber > 0 && signalNumber < NSIG && handled[signalNumber])
        sigaction(signalNumber, &previousActions[signalNumber], nullptr);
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
    action.sa_mask = FatalSignals().all;
    for (int i = 0; i < FatalSignals().count; ++i) {
        int signalNumber = FatalSignals().numbers[i];
        if (sigaction(signalNumber, nullptr, &previousActions[signalNumber]) != 0)
            continue;
        if (!(previousActions[signalNumber].sa_flags & SA_SIGINFO) &&
            previousActions[signalNumber].sa_handler == SIG_IGN)
            continue;
        handled[signalNumber] = sigaction(signalNumber, &action, nullptr) == 0;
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
    // A real fault cannot be held back; blocking it only loses the callbacks.
    pthread_sigmask(SIG_BLOCK, &FatalSignals().holdable, &previous_);
}

FatalSignalsHeld::~FatalSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
