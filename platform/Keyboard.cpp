#include "platform/Keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// How long the bytes after an Esc may take to arrive and still belong to the
// same key. Terminals send a whole sequence at once; a person cannot press a
// second key this fast.
const int sequenceByteWaitMs = 50;
// Longer runs of parameter bytes are not a key; give up on them.
const int longestSequence = 32;

const int restoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int restoredSignalCount = sizeof restoredSignals / sizeof *restoredSignals;

// The polling state. ttyFd and savedSettings are read by the signal handler,
// so they are set before terminalChanged is.
int ttyFd = -1;
termios savedSettings;
volatile sig_atomic_t terminalChanged = 0;
bool terminalLost = false;      // hung up or failing: no more keys
int pendingByte = -1;           // a byte read ahead while telling Esc from a sequence
struct sigaction previousActions[restoredSignalCount];
bool handlerInstalled[restoredSignalCount];
bool exitHookRegistered = false;

// tcsetattr from a background process group would stop the program with
// SIGTTOU; with the signal blocked the settings are applied anyway.
void ApplySettings(const termios& settings)
{
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetattr(ttyFd, TCSANOW, &settings);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Async-signal-safe: called from the signal handler and at exit as well.
void RestoreSavedSettings()
{
    if (!terminalChanged)
        return;
    terminalChanged = 0;
    ApplySettings(savedSettings);
}

void RestoreAndDie(int signalNumber)
{
    RestoreSavedSettings();
    // The re-raised signal is delivered with its default action as soon as
    // this handler returns, so the program dies of the same signal.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void InstallSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = RestoreAndDie;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < restoredSignalCount; ++i) {
        handlerInstalled[i] = false;
        if (sigaction(restoredSignals[i], nullptr, &previousActions[i]) != 0)
            continue;
        // A signal the program was told to ignore (nohup) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN)
            continue;
        handlerInstalled[i] = sigaction(restoredSignals[i], &action, nullptr) == 0;
    }
}

void RemoveSignalHandlers()
{
    for (int i = 0; i < restoredSignalCount; ++i) {
        if (handlerInstalled[i])
            sigaction(restoredSignals[i], &previousActions[i], nullptr);
        handlerInstalled[i] = false;
    }
}

// A background job must leave the terminal alone: reading from it would stop
// the program with SIGTTIN.
bool InForeground()
{
    return tcgetpgrp(ttyFd) == getpgrp();
}

// One byte from the terminal, waiting at most timeoutMs (-1: no limit).
// Returns -1 on time-out or when the terminal is gone.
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
        // Nothing read (another reader was quicker): wait again.
        if (n == 0 || errno == EINTR || errno == EAGAIN)
            continue;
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
    InstallSignalHandlers();

    // Keys without Enter and without echo; reads return at once. TCSANOW, not
    // TCSAFLUSH: keys typed earlier stay readable, and the run drains them.
    termios polling = settings;
    polling.c_lflag &= ~tcflag_t(ICANON | ECHO);
    polling.c_cc[VMIN] = 0;
    polling.c_cc[VTIME] = 0;
    terminalChanged = 1;
    ApplySettings(polling);
}

void EndKeyPolling()
{
    if (ttyFd < 0)
        return;
    RestoreSavedSettings();
    RemoveSignalHandlers();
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
    int byte = ReadByte(-1);
    if (byte < 0)
        return keyNone;
    if (byte != keyEsc)
        return byte;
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
