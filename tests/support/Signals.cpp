#include "tests/support/Signals.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

void Nothing(int) {}

// The child raises the signal with its default action; true when it died of it.
bool EndsTheProcess(int signalNumber)
{
    pid_t child = fork();
    if (child == 0) {
        rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // One that cannot be caught (KILL, STOP) or that the C library keeps
        // for itself counts as not handled by anyone.
        struct sigaction action = {};
        action.sa_handler = Nothing;
        if (sigaction(signalNumber, &action, nullptr) != 0)
            _exit(2);
        signal(signalNumber, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signalNumber);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(signalNumber);
        _exit(0);
    }
    if (child < 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, WUNTRACED) < 0) {
        if (errno != EINTR)
            return false;
    }
    if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == signalNumber;
}

}  // namespace

const std::vector<int>& SignalsThatEndAProcess()
{
    static const std::vector<int> signals = [] {
        std::vector<int> found;
        for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
            if (EndsTheProcess(signalNumber))
                found.push_back(signalNumber);
        }
        return found;
    }();
    return signals;
}
