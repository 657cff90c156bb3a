#pragma once
#include <signal.h>

// The program's one place for signals that end it. Whatever must still
// happen when one arrives (the terminal's settings put back, the hits kept
// so far written out) registers a callback here; the handler runs the
// callbacks in the order they were registered and then lets the program die
// of the same signal, with its default action.
//
// The fatal signals: every signal of the system's range (1 to SIGRTMAX)
// whose default action ends the process and that can be caught, from INT,
// TERM, HUP and PIPE to PWR, STKFLT, IO and the real-time signals, with the
// faults SEGV, BUS, FPE and ILL; not KILL, nor the signals whose defaults
// ignore, stop or continue the process (CHLD, CONT, STOP, TSTP, TTIN, TTOU,
// URG, WINCH), nor those the C library keeps for itself. A signal found
// ignored when the handlers go in (nohup, or SIGXFSZ, which the program
// ignores so that an over-size write fails like a full disk) stays ignored;
// one found with a handler of its own gets that handler back before the
// signal is raised again.

// Registers a callback, installing the handlers the first time. Callbacks run
// inside a signal handler, on whatever thread took the signal: they must be
// async-signal-safe. Up to eight; false when there is no room.
bool OnFatalSignal(void (*callback)());

// Keeps the fatal signals from the calling thread while it lives, for a
// stretch of work that a callback must not interrupt halfway (a callback that
// runs on another thread meanwhile has to wait for it).
//
// A thread started while they are held keeps them held for its whole life.
// The program starts every thread of its own so: a signal sent to the
// process is then taken by the thread that started the run, which writes the
// console and the HitFiles, so that the callbacks see both at one point of
// the run (taken by a worker, the walk would go on writing meanwhile and the
// two would disagree on where the run stopped).
class FatalSignalsHeld {
public:
    FatalSignalsHeld();
    ~FatalSignalsHeld();
    FatalSignalsHeld(const FatalSignalsHeld&) = delete;
    FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

private:
    sigset_t previous_;
};
