/*
 * Helpers for tests that run a program as a child process and work with files. RunProcess forks,
 * sets up the child's streams, directory, processors and limits, then feeds its input and collects
 * both outputs in a single poll loop before reaping it. The rest supplies temporary directories
 * that delete themselves, whole-file reads and writes, and repeatable sample text.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Narrows the calling process to the lowest-numbered processors it may already use: allowed {2, 3,
// 6} with a count of 2 leaves {2, 3}. If fewer are allowed, all of them stay. The mask survives
// execv, so the started program inherits it.
void KeepProcessors(int processors)
{
    cpu_set_t allowed, kept;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    CPU_ZERO(&kept);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&kept) < processors; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            CPU_SET(cpu, &kept);
    }
    sched_setaffinity(0, sizeof kept, &kept);
}

}  // namespace

// Throws only when the pipes or the fork fail. Setup failures in the child come back as exit
// statuses: 125 for a limit, 126 for the working directory, 127 for the exec. An empty directory
// or a processor count of zero leaves that setting as inherited.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& stdinText,
                         const fs::path& workingDir, int processors, const std::vector<ResourceLimit>& limits)
{
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        // Only the three streams: a descriptor the test program inherited
        // (`exec 7>file`, `time -o file`) would count against a limit on
        // descriptors and change the run.
        close_range(3, ~0U, 0);
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
            _exit(126);
        // No controlling terminal: the child must behave as under CI.
        setsid();
        if (processors > 0)
            KeepProcessors(processors);
        for (const ResourceLimit& limit : limits) {
            // Soft and hard limit are set alike, so an unprivileged program cannot raise its own
            // limit again.
            rlimit value = {limit.value, limit.value};
            if (setrlimit(limit.resource, &value) != 0)
                _exit(125);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, and the directory has already changed, so a relative program
        // path is resolved from workingDir.
        execv(program.c_str(), argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the test program, which
        // would otherwise run or be flushed twice.
        _exit(127);
    }
    // The parent must drop the child's ends: while it held a write end of an output pipe, reading
    // that pipe would never reach end of file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // A child may end without reading all its input; the write then fails with EPIPE instead of
    // killing the test program.
    signal(SIGPIPE, SIG_IGN);

    ProcessResult result;
    size_t written = 0;
    int inFd = inPipe[1];
    if (stdinText.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        // A blocking write of a large input could wait on a child that is itself stuck on a full
        // output pipe, and neither would move again.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true;
    char chunk[65536];
    // Goes on until both outputs have reached end of file and the input is delivered or given up.
    while (outOpen || errOpen || inFd >= 0) {
        pollfd fds[3];
        int count = 0;
        if (outOpen)
            fds[count++] = {outPipe[0], POLLIN, 0};
        if (errOpen)
            fds[count++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0)
            fds[count++] = {inFd, POLLOUT, 0};
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == inFd) {
                ssize_t n = write(inFd, stdinText.data() + written, stdinText.size() - written);
                if (n > 0)
                    written += size_t(n);
                // Any error but a full pipe means the input can no longer be delivered, so it
                // counts as finished and the descriptor is closed below.
                if (n < 0 && errno != EAGAIN)
                    written = stdinText.size();
                // Closing the pipe is what gives the child its end of input.
                if (written == stdinText.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            std::string& sink = fds[i].fd == outPipe[0] ? result.out : result.err;
            if (n > 0) {
                sink.append(chunk, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                if (fds[i].fd == outPipe[0])
                    outOpen = false;
                else
                    errOpen = false;
            }
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by signal is reported the way a shell does it: signal 11 becomes 139.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult RunBrindlemox(const std::vector<std::string>& args, const std::string& stdinText,
                            const fs::path& workingDir, int processors, const std::vector<ResourceLimit>& limits)
{
    return RunProcess(BRINDLEMOX_BINARY, args, stdinText, workingDir, processors, limits);
}

TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so the string has to be writable and holds the final path
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "brindlemox-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code the removal reports failure there instead of throwing out of a
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The same size and seed give the same text everywhere, since the standard fixes the mt19937
// sequence and plain remainders are used instead of library distributions. A shorter text is a
// prefix of a longer one with the same seed.
std::string SampleText(size_t size, unsigned seed)
{
    static const char* const words[] = {"the", "quick",      "brown",    "fox",     "jumps", "over", "lazy",  "dog",
                                        "NEW", "YORK",       "Printing", "is",      "taken", "by",   "would", "take",
                                        "it",  "report.pdf", "caf\xe9",  "mistake", "42",    "and",  "of",    "to",
                                        "in",  "that",       "lzma",     "line",    "\t",    "<b>"};
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        int wordsInLine = 1 + int(random() % 14);
        for (int i = 0; i < wordsInLine; ++i) {
            if (i)
                text += ' ';
            text += words[random() % (sizeof words / sizeof *words)];
        }
        // About one line in four ends in CR LF, so both line ends occur in longer samples.
        text += (random() % 4 == 0) ? "\r\n" : "\n";
    }
    // The last line usually overshoots; the cut gives the exact size but can split a word or a CR
    // LF pair.
    text.resize(size);
    return text;
}
