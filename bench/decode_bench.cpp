// Decode speed of `brindlemox d` against `xz --format=lzma -d` on the same
// .lzma file of about 100 MB of real text.
//
// The file is one of bench/corpus.py: text gathered from documentation and
// headers found on this machine (never kept in the repository), encoded once
// with xz at level 5 and cached in build/bench-corpus/ or in the folder named
// by BRINDLEMOX_BENCH_CORPUS.
// Both decoders then run several times in turn, writing to /dev/null; the
// best run of each counts. BRINDLEMOX_BINARY overrides the program decoded
// with (default: app/brindlemox beside this program's folder).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int repetitions = 5;

struct RunTime {
    int status = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user + system time of the child
};

// Runs a program with standard output sent to `stdoutPath`.
RunTime Run(const std::vector<std::string>& arguments, const char* stdoutPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    RunTime time;
    auto start = std::chrono::steady_clock::now();
    pid_t child;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return time;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    auto stop = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    time.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    time.wallSeconds = std::chrono::duration<double>(stop - start).count();
    time.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return time;
}

// The xz program, from /usr/bin or the PATH; empty when there is none.
std::string FindXz()
{
    if (fs::exists("/usr/bin/xz"))
        return "/usr/bin/xz";
    const char* path = getenv("PATH");
    std::string folders = path ? path : "";
    size_t begin = 0;
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos)
            end = folders.size();
        fs::path candidate = fs::path(folders.substr(begin, end - begin)) / "xz";
        if (end > begin && fs::exists(candidate))
            return fs::absolute(candidate).string();
        begin = end + 1;
    }
    return {};
}

bool SameFiles(const fs::path& a, const fs::path& b)
{
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    for (;;) {
        first.read(x.data(), std::streamsize(x.size()));
        second.read(y.data(), std::streamsize(y.size()));
        if (first.gcount() != second.gcount())
            return false;
        if (first.gcount() == 0)
            return true;
        if (memcmp(x.data(), y.data(), size_t(first.gcount())) != 0)
            return false;
    }
}

// The folder of the shared benchmark corpus, built and cached by
// bench/corpus.py; empty when it fails.
fs::path CorpusFolder()
{
    std::string command = std::string("python3 ") + BRINDLEMOX_SOURCE_DIR +
                          "/bench/corpus.py --files 1 --megabytes 100";
    FILE* script = popen(command.c_str(), "r");
    if (!script)
        return {};
    char line[4096] = {};
    bool got = fgets(line, sizeof line, script) != nullptr;
    if (pclose(script) != 0 || !got)
        return {};
    line[strcspn(line, "\n")] = '\0';
    return line;
}

}  // namespace

int main(int, char** argv)
{
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path buildDir = self.parent_path().parent_path();
    const char* binaryOverride = getenv("BRINDLEMOX_BINARY");
    const std::string brindlemox = binaryOverride ? binaryOverride : (buildDir / "app" / "brindlemox").string();
    const std::string xz = FindXz();
    if (xz.empty()) {
        fprintf(stderr, "%s: xz not found: install the Debian package xz-utils\n", argv[0]);
        return 1;
    }
    if (!fs::exists(brindlemox)) {
        fprintf(stderr, "%s: %s not found: build it first\n", argv[0], brindlemox.c_str());
        return 1;
    }
    const fs::path corpusDir = CorpusFolder();
    if (corpusDir.empty()) {
        fprintf(stderr, "%s: bench/corpus.py could not build the corpus\n", argv[0]);
        return 1;
    }
    const fs::path text = corpusDir / "text-00.txt";
    const fs::path coded = corpusDir / "text-00.lzma";
    const uint64_t textSize = fs::file_size(text);
    printf("corpus: %s, %llu bytes of text, %llu bytes coded\n", coded.c_str(),
           (unsigned long long)textSize, (unsigned long long)fs::file_size(coded));

    // Both must decode the file correctly before their times mean anything.
    const fs::path check = corpusDir / "decoded.check";
    RunTime ours = Run({brindlemox, "d", coded.string(), check.string()}, "/dev/null");
    bool correct = ours.status == 0 && SameFiles(check, text);
    fs::remove(check);
    if (!correct) {
        fprintf(stderr, "%s: brindlemox d did not give the corpus text back\n", argv[0]);
        return 1;
    }

    RunTime bestOurs, bestXz;
    bestOurs.wallSeconds = bestXz.wallSeconds = 1e9;
    bestOurs.cpuSeconds = bestXz.cpuSeconds = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        RunTime a = Run({brindlemox, "d", coded.string(), "/dev/null"}, "/dev/null");
        RunTime b = Run({xz, "--format=lzma", "-d", "-c", coded.string()}, "/dev/null");
        if (a.status != 0 || b.status != 0) {
            fprintf(stderr, "%s: a decode failed (brindlemox %d, xz %d)\n", argv[0], a.status, b.status);
            return 1;
        }
        printf("run %d: brindlemox %.3f s (cpu %.3f s), xz %.3f s (cpu %.3f s)\n", i + 1,
               a.wallSeconds, a.cpuSeconds, b.wallSeconds, b.cpuSeconds);
        bestOurs.wallSeconds = std::min(bestOurs.wallSeconds, a.wallSeconds);
        bestOurs.cpuSeconds = std::min(bestOurs.cpuSeconds, a.cpuSeconds);
        bestXz.wallSeconds = std::min(bestXz.wallSeconds, b.wallSeconds);
        bestXz.cpuSeconds = std::min(bestXz.cpuSeconds, b.cpuSeconds);
    }
    const double megabytes = double(textSize) / 1e6;
    printf("best of %d: brindlemox d %.3f s (%.1f MB/s), xz --format=lzma -d %.3f s (%.1f MB/s)\n",
           repetitions, bestOurs.wallSeconds, megabytes / bestOurs.wallSeconds, bestXz.wallSeconds,
           megabytes / bestXz.wallSeconds);
    printf("time ratio brindlemox/xz: %.3f wall, %.3f cpu\n", bestOurs.wallSeconds / bestXz.wallSeconds,
           bestOurs.cpuSeconds / bestXz.cpuSeconds);
    return 0;
}
