// Decode speed of `brindlemox d` against `xz --format=lzma -d` on the same
// .lzma file of about 100 MB of real text.
//
// The text is gathered from documentation and headers found on this machine
// (never kept in the repository), encoded once with xz at level 5 and cached
// in build/bench-corpus/ or in the folder named by BRINDLEMOX_BENCH_CORPUS.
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

constexpr uint64_t corpusTarget = uint64_t(100) << 20;
constexpr int repetitions = 5;

const char* const textRoots[] = {"/usr/share/common-licenses", "/usr/share/doc", "/usr/include"};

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

// A file counts as text when its first 64 KiB hold no NUL byte.
bool LooksLikeText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char head[65536];
    in.read(head, sizeof head);
    return in.gcount() > 0 && !memchr(head, 0, size_t(in.gcount()));
}

// Concatenates text files, in a fixed order, until the target size is reached.
bool BuildCorpusText(const fs::path& textPath)
{
    std::vector<fs::path> files;
    for (const char* root : textRoots) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                                 error), end;
             it != end; it.increment(error)) {
            if (error)
                break;
            if (it->is_regular_file(error) && !it->is_symlink(error) &&
                it->path().extension() != ".gz")
                files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    std::ofstream out(textPath, std::ios::binary | std::ios::trunc);
    uint64_t total = 0;
    for (const auto& file : files) {
        if (total >= corpusTarget)
            break;
        if (!LooksLikeText(file))
            continue;
        std::ifstream in(file, std::ios::binary);
        out << in.rdbuf();
        total = uint64_t(out.tellp());
    }
    out.close();
    printf("corpus text: %llu bytes from %s, %s, %s\n", (unsigned long long)total, textRoots[0],
           textRoots[1], textRoots[2]);
    return total >= corpusTarget / 2;
}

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

}  // namespace

int main(int, char** argv)
{
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path buildDir = self.parent_path().parent_path();
    const char* binaryOverride = getenv("BRINDLEMOX_BINARY");
    const std::string brindlemox = binaryOverride ? binaryOverride : (buildDir / "app" / "brindlemox").string();
    const char* corpusOverride = getenv("BRINDLEMOX_BENCH_CORPUS");
    const fs::path corpusDir = corpusOverride ? fs::path(corpusOverride) : buildDir / "bench-corpus";
    const std::string xz = FindXz();
    if (xz.empty()) {
        fprintf(stderr, "%s: xz not found: install the Debian package xz-utils\n", argv[0]);
        return 1;
    }
    if (!fs::exists(brindlemox)) {
        fprintf(stderr, "%s: %s not found: build it first\n", argv[0], brindlemox.c_str());
        return 1;
    }

    fs::create_directories(corpusDir);
    const fs::path text = corpusDir / "corpus.txt";
    const fs::path coded = corpusDir / "corpus.lzma";
    if (!fs::exists(coded) || !fs::exists(text)) {
        if (!BuildCorpusText(text)) {
            fprintf(stderr, "%s: not enough text found on this machine\n", argv[0]);
            return 1;
        }
        printf("encoding the corpus once with xz --format=lzma -5 ...\n");
        fflush(stdout);
        const fs::path partial = corpusDir / "corpus.lzma.partial";
        RunTime encode = Run({xz, "--format=lzma", "-5", "-c", text.string()}, partial.c_str());
        if (encode.status != 0) {
            fprintf(stderr, "%s: xz failed to encode the corpus\n", argv[0]);
            return 1;
        }
        fs::rename(partial, coded);
    }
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
