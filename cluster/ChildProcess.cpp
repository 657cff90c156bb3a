#include "cluster/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

int Spawn(const std::vector<std::string>& arguments, int outFd, const std::string& workingFolder = "", int errorFd = -1)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return -1;
    return pid;
}

int Wait(pid_t pid)
{
    int status;
    // A signal may interrupt the wait; giving up then would leave the child unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 127;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by signal 9 gives 137.
    return 128 + WTERMSIG(status);
}

void ReadAll(int fd, std::string& into)
{
    char piece[4096];
    ssize_t got;
    while ((got = read(fd, piece, sizeof piece)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        into.append(piece, size_t(got));
    }
}

}  // namespace

int RunChild(const std::vector<std::string>& arguments)
{
    pid_t pid = Spawn(arguments, -1);
    return pid < 0 ? 127 : Wait(pid);
}

int RunChildForOutput(const std::vector<std::string>& arguments, std::string& out, const std::string& workingFolder,
                      std::string* errors)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return 127;
    // Standard error goes to a file in memory, read once the program has
    // ended: two pipes read one after the other could fill and stop it.
    int errorFd = -1;
    if (errors) {
        errorFd = memfd_create("child-stderr", MFD_CLOEXEC);
        if (errorFd < 0) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            return 127;
        }
    }
    pid_t pid = Spawn(arguments, pipeEnds[1], workingFolder, errorFd);
    close(pipeEnds[1]);
    ReadAll(pipeEnds[0], out);
    close(pipeEnds[0]);
    int status = pid < 0 ? 127 : Wait(pid);
    if (errors) {
        lseek(errorFd, 0, SEEK_SET);
        ReadAll(errorFd, *errors);
        close(errorFd);
    }
    return status;
}

std::string LastLine(const std::string& text)
{
    size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos)
        return "";
    size_t start = text.find_last_of('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end + 1 - start);
}

std::string ShellQuoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        // Close the quotes, add an escaped quote, reopen: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}
