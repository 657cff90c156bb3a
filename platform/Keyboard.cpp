#include "platform/Keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/FatalSignals.h"
#include "platform/JobControl.h"
#include "platform/WatcherThread.h"

namespace {

// How long the bytes after an Esc may take to arrive and still belong to the
// same key. Terminals send a whole sequence at once; a person cannot press a
// second key this fast.
const int sequenceByteWaitMs = 50;
// Longer runs of parameter bytes are not a key; give up on them.
const int longestSequence = 32;

// The polling state. The signal handlers read ttyFd and the two settings, so
// those are set before the flags are.
int ttyFd = -1;
termios savedSettings;
termios pollingSettings;
volatile sig_atomic_t pollingActive = 0;  // between Begin and EndKeyPolling
volatile sig_atomic_t terminalChanged = 0;  // the terminal holds pollingSettings
bool terminalLost = false;  // hung up or failing: no more keys
int pendingByte = -1;  // a byte read ahead while telling Esc from a sequence
bool exitHookRegistered = false;

// A background job must leave the terminal alone: reading from it would stop
// the program with SIGTTIN. Async-signal-safe.
bool InForeground()
{
    return tcgetpgrp(ttyFd) == getpgrp();
}

// tcsetattr from a background process group would stop the program with
// SIGTTOU; with the signal blocked the settings are applied anyway.
// Async-signal-safe.
void ApplySettings(const termios& settings)
{
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetattr(ttyFd, TCSANOW, &settings);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Async-signal-safe: called from the signal handlers and at exit as well.
void RestoreSavedSettings()
{
    if (!terminalChanged)
        return;
    terminalChanged = 0;
    ApplySettings(savedSettings);
}

// Continued in the foreground after a stop: polling goes on where it left off.
// (Continued in the background, the settings wait for the next SIGCONT.)
// Async-signal-safe.
void ResumePolling()
{
    int savedErrno = errno;
    if (pollingActive && !terminalChanged && InForeground()) {
        terminalChanged = 1;
        ApplySettings(pollingSettings);
    }
    errno = savedErrno;
}

// One byte from the terminal, waiting at most timeoutMs (0: only a byte that
// is there already). Returns -1 on time-out or when the terminal is gone.
int ReadByte(int timeoutMs)
{
    if (pendingByte >= 0) {
        int byte = pendingByte;
        pendingByte = -1;
        return byte;
    }
    while (ttyFd >= 0 && !terminalLost) {
        pollfd ready = {ttyFd, POLLIN, 0};
        int count = poll(&ready, 1, timeoutMs);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return -1;
        if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            terminalLost = true;
            return -1;
        }
        if (!InForeground())
            return -1;
        unsigned char byte;
        ssize_t n = read(ttyFd, &byte, 1);
        if (n == 1)
            return byte;
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing read: another reader of the terminal was quicker.
        if (n == 0 || errno == EAGAIN)
            return -1;
        terminalLost = true;
    }
    return -1;
}

// The rest of a sequence that began with Esc and introducer ('[' or 'O'):
// parameter and intermediate bytes (0x20-0x3F) up to a final byte
// (0x40-0x7E). Returns the key code.
int ReadSequence(int introducer)
{
    int byte = ReadByte(sequenceByteWaitMs);
    if (byte < 0)
        return keyAlt + introducer;  // Alt+'[' or Alt+'O'
    // The Linux console sends F1-F5 as Esc '[' '[' and a letter.
    if (introducer == '[' && byte == '[') {
        int letter = ReadByte(sequenceByteWaitMs);
        return keySequence + (letter < 0 ? '[' : letter);
    }
    for (int length = 0; byte >= 0 && length < longestSequence; ++length) {
        if (byte >= 0x40 && byte <= 0x7E)
            return keySequence + byte;
        if (byte < 0x20 || byte > 0x3F) {
            pendingByte = byte;  // not part of the sequence: the next key's
            break;
        }
        byte = ReadByte(sequenceByteWaitMs);
    }
    return keySequence;
}

// ReadKey, telling onEsc when the byte it read is an Esc, before it waits to
// see whether more of a sequence follows.
int ReadKeyTelling(void (*onEsc)())
{
    int byte = ReadByte(0);
    if (byte < 0)
        return keyNone;
    if (byte != keyEsc)
        return byte;
    if (onEsc)
        onEsc();
    int next = ReadByte(sequenceByteWaitMs);
    if (next < 0)
        return keyEsc;
    if (next == keyEsc) {
        pendingByte = next;  // two Escs, or an Esc before a sequence
        return keyEsc;
    }
    if (next == '[' || next == 'O')
        return ReadSequence(next);
    return keyAlt + next;
}

// The Esc watch. The watcher is the terminal's only reader while it runs; it
// is started, asked and stopped on the walk's thread.
enum EscState : int {
    noEsc,  // no Esc read, or the last one began a sequence
    escArriving,  // an Esc read; the watcher waits to see whether a sequence follows
    escPressed,  // a lone Esc: the watcher has ended
};
std::atomic<int> escState{noEsc};
// Never destroyed: the thread is joined by StopWatching, also at exit.
WatcherThread* watcher = nullptr;
bool watching = false;
int wakeWatcher[2] = {-1, -1};  // a pipe: the watcher ends when it becomes readable

void AnnounceEsc()
{
    escState.store(escArriving, std::memory_order_release);
}

void SettleEsc(int state)
{
    escState.store(state, std::memory_order_release);
    escState.notify_all();
}

// Waits until the terminal has a byte, or the wake pipe is written; false
// when the watch is to end (woken, or the terminal gone).
bool WaitForTerminal()
{
    for (;;) {
        pollfd ready[2] = {{ttyFd, POLLIN, 0}, {wakeWatcher[0], POLLIN, 0}};
        int count = poll(ready, 2, -1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || ready[1].revents)
            return false;
        if (ready[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            terminalLost = true;
            return false;
        }
        if (InForeground())
            return true;
        // In the background the bytes are the foreground job's: look again
        // later, without spinning on them.
        pollfd wake = {wakeWatcher[0], POLLIN, 0};
        if (poll(&wake, 1, 100) > 0)
            return false;
    }
}

void WatchKeys()
{
    while (WaitForTerminal()) {
        while (KeyPressed()) {
            int key = ReadKeyTelling(AnnounceEsc);
            if (key == keyEsc) {
                SettleEsc(escPressed);
                return;
            }
            if (escState.load(std::memory_order_relaxed) == escArriving)
                SettleEsc(noEsc);  // an Esc that began a sequence, or Alt+key
        }
    }
}

void StopWatching()
{
    if (!watching)
        return;
    (void)!write(wakeWatcher[1], "x", 1);
    watcher->Join();
    delete watcher;
    watcher = nullptr;
    watching = false;
    for (int& end : wakeWatcher) {
        close(end);
        end = -1;
    }
}

}  // namespace

void BeginKeyPolling()
{
    if (ttyFd >= 0)
        return;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    termios settings;
    ttyFd = fd;
    if (tcgetattr(fd, &settings) != 0 || !InForeground()) {
        close(fd);
        ttyFd = -1;
        return;
    }
    savedSettings = settings;
    terminalLost = false;
    pendingByte = -1;
    if (!exitHookRegistered)
        exitHookRegistered = atexit(RestoreSavedSettings) == 0;
    OnFatalSignal(RestoreSavedSettings);
    // Ctrl-Z: the shell gets its terminal back as it was before the stop.
    OnJobStop(RestoreSavedSettings, ResumePolling);

    // Keys without Enter and without echo; reads return at once. TCSANOW, not
    // TCSAFLUSH: keys typed earlier stay readable, and the run drains them.
    pollingSettings = settings;
    pollingSettings.c_lflag &= ~tcflag_t(ICANON | ECHO);
    pollingSettings.c_cc[VMIN] = 0;
    pollingSettings.c_cc[VTIME] = 0;
    pollingActive = 1;
    terminalChanged = 1;
    ApplySettings(pollingSettings);
}

void EndKeyPolling()
{
    StopWatching();
    if (ttyFd < 0)
        return;
    pollingActive = 0;
    RestoreSavedSettings();
    close(ttyFd);
    ttyFd = -1;
    pendingByte = -1;
}

bool KeyPressed()
{
    if (ttyFd < 0 || terminalLost)
        return false;
    if (pendingByte >= 0)
        return true;
    pollfd ready = {ttyFd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0)
        return false;
    if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        terminalLost = true;
        return false;
    }
    return (ready.revents & POLLIN) && InForeground();
}

int ReadKey()
{
    return ReadKeyTelling(nullptr);
}

void WatchForEsc()
{
    if (watching || ttyFd < 0 || terminalLost)
        return;
    escState.store(noEsc, std::memory_order_relaxed);
    // A program that exits while watching ends the watcher first.
    static const bool stopsAtExit = atexit(StopWatching) == 0;
    if (!stopsAtExit || pipe2(wakeWatcher, O_CLOEXEC) != 0)
        return;
    // The watcher takes no signal: the handlers run on the program's other
    // threads, as they did before it.
    watcher = new (std::nothrow) WatcherThread;
    watching = watcher && watcher->Start(WatchKeys, WatcherThread::Held::allSignals);
    if (!watching) {
        delete watcher;
        watcher = nullptr;
        for (int& end : wakeWatcher) {
            close(end);
            end = -1;
        }
    }
}

bool EscPressed()
{
    if (!watching)
        return KeyPressed() && ReadKey() == keyEsc;
    int state = escState.load(std::memory_order_acquire);
    if (state == noEsc)
        return false;
    // The Esc is still being told from the start of a sequence: its answer
    // is waited for here, as ReadKey waits for it.
    while (state == escArriving) {
        escState.wait(escArriving, std::memory_order_acquire);
        state = escState.load(std::memory_order_acquire);
    }
    return state == escPressed;
}
