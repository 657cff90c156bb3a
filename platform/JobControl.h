#pragma once
#include <signal.h>

// Ctrl-Z for the pieces that change the terminal or draw on it. When SIGTSTP
// stops the program, every registered `beforeStop` runs first (the terminal's
// settings put back for the shell, a progress line erased), then the program
// stops; when it goes on (SIGCONT: `fg`, `bg`, or after a stop by SIGSTOP,
// which cannot be caught), every `afterContinue` runs. Both run inside a
// signal handler, on whatever thread took the signal: they must be
// async-signal-safe, and harmless when there is nothing to do.
//
// The handlers go in with the first registration and stay for the life of
// the process. A SIGTSTP found ignored then (nohup, a shell without job
// control) stays ignored.

// Registers a pair (either may be null). Up to eight; false when there is no
// room. The same pair registered again is kept once.
bool OnJobStop(void (*beforeStop)(), void (*afterContinue)());

// Keeps SIGTSTP and SIGCONT from the calling thread while it lives, for a
// stretch of work that a callback must not interrupt halfway (it runs on
// another thread meanwhile, or once the stretch is over).
class JobSignalsHeld {
public:
    JobSignalsHeld();
    ~JobSignalsHeld();
    JobSignalsHeld(const JobSignalsHeld&) = delete;
    JobSignalsHeld& operator=(const JobSignalsHeld&) = delete;

private:
    sigset_t previous_;
};
