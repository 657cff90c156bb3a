#pragma once
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

// Runs the real brindlemox binary (or any program) as a child process, feeding
// it standard input and collecting standard output and standard error.
struct ProcessResult {
    int exitStatus = -1;  // exit code, or 128 + signal number when killed
    std::string out;
    std::string err;
};

// A limit set in the child before it starts, as `ulimit` or `prlimit` would
// (RLIMIT_FSIZE, RLIMIT_NOFILE, ...): soft and hard limit both.
struct ResourceLimit {
    int resource;
    rlim_t value;
};

// processors > 0 pins the child to that many of the processors this process
// may use, as a machine with fewer processors would run it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdinText = "", const std::filesystem::path& workingDir = {},
                         int processors = 0, const std::vector<ResourceLimit>& limits = {});

ProcessResult RunBrindlemox(const std::vector<std::string>& args, const std::string& stdinText = "",
                            const std::filesystem::path& workingDir = {}, int processors = 0,
                            const std::vector<ResourceLimit>& limits = {});

// A fresh folder below the system's temporary folder, removed when it goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

// Varied, repeatable text of about `size` bytes, for coding tests.
std::string SampleText(size_t size, unsigned seed = 1);
