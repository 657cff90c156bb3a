#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

// Sends standard output (the phase's messages and the hit echo) to nowhere
// while it lives.
class SilencedStdout {
public:
    SilencedStdout()
    {
        fflush(stdout);
        saved_ = dup(1);
        int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, 1);
        close(nowhere);
    }
    ~SilencedStdout()
    {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};
