#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Standard output (descriptor 1 and the stdio stream) sent to another
// descriptor while it lives; the stdio buffer is flushed on both changes, so
// every byte lands on the side it was printed for.
class RedirectedStdout {
public:
    explicit RedirectedStdout(int target)
    {
        fflush(stdout);
        saved_ = dup(1);
        dup2(target, 1);
    }
    ~RedirectedStdout()
    {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    RedirectedStdout(const RedirectedStdout&) = delete;
    RedirectedStdout& operator=(const RedirectedStdout&) = delete;

private:
    int saved_;
};

// Sends standard output (a phase's messages and the hit echo) to nowhere
// while it lives.
class SilencedStdout {
public:
    SilencedStdout() : nowhere_(open("/dev/null", O_WRONLY)), redirected_(nowhere_) {}
    ~SilencedStdout() { close(nowhere_); }

private:
    int nowhere_;
    RedirectedStdout redirected_;
};

// Runs `body` with standard output sent to a temporary file and returns every
// byte it printed.
template <typename Body>
std::string CaptureStdout(Body body)
{
    FILE* sink = tmpfile();
    {
        RedirectedStdout redirected(fileno(sink));
        body();
    }
    std::string text;
    rewind(sink);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, sink)) > 0)
        text.append(chunk, got);
    fclose(sink);
    return text;
}
