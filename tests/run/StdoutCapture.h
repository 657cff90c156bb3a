#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

// Runs `body` with standard output (descriptor 1 and the stdio stream) sent
// to a temporary file and returns every byte it printed.
template <typename Body>
std::string CaptureStdout(Body body)
{
    fflush(stdout);
    FILE* sink = tmpfile();
    int saved = dup(1);
    dup2(fileno(sink), 1);
    body();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    rewind(sink);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, sink)) > 0)
        text.append(chunk, got);
    fclose(sink);
    return text;
}
