// Decode speed of `brindlemox d` against `xz --format=lzma -d` on the same
// .lzma file, and of the decoders the build offers, in this process.
//
//     decode_bench [FILE.lzma ...]
//
// Each file's text lies beside it (FILE.txt). Without files, one of
// bench/corpus.py: about 100 MB of text gathered from documentation and
// headers found on this machine (never kept in the repository), encoded once
// with xz at level 5 and cached in build/bench-corpus/ or in the folder named
// by BRINDLEMOX_BENCH_CORPUS.
// Both programs run several times in turn, writing to /dev/null; the best
// run of each counts. Then every decoder the build has (the one it uses and
// 9.22's C beside it, and liblzma where the build found it) decodes the
// file in turn, best of as many runs: into memory as the search run does,
// through a 64 KiB buffer as `d` does, and with the library's own one-call
// decode of the whole file in memory. Pin it to one processor (taskset -c N)
// for figures that compare. BRINDLEMOX_BINARY overrides the program decoded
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

#include "lzma/LzmaCoding.h"
#ifdef BRINDLEMOX_BENCH_LIBLZMA
#include <lzma.h>
#endif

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
    std::string command =
        std::string("python3 ") + BRINDLEMOX_SOURCE_DIR + "/bench/corpus.py --files 1 --megabytes 100";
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

std::vector<uint8_t> ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One way to decode the file in this process; false when it went wrong.
struct Candidate {
    std::string name;
    bool (*decode)(const DecoderSteps* steps, const fs::path& coded, const std::vector<uint8_t>& container,
                   std::vector<uint8_t>& text);
    const DecoderSteps* steps;
};

// As the search run: the text straight into memory that holds it.
bool IntoMemory(const DecoderSteps* steps, const fs::path& coded, const std::vector<uint8_t>&,
                std::vector<uint8_t>& text)
{
    InputFileStream input;
    ConstructInputFileStream(input);
    if (OpenInputFile(input, coded.c_str()) != 0)
        return false;
    uint64_t declared = 0, delivered = 0;
    SRes result = DecodeFileToMemory(input, text.data(), text.size(), declared, delivered, nullptr, steps);
    CloseFile(input);
    return result == SZ_OK && delivered == text.size();
}

// As `d`: through the coder's dictionary, 64 KiB at a time, to /dev/null.
bool ThroughBuffer(const DecoderSteps* steps, const fs::path& coded, const std::vector<uint8_t>&,
                   std::vector<uint8_t>& text)
{
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    if (OpenInputFile(input, coded.c_str()) != 0 || OpenOutputFile(output, "/dev/null") != 0)
        return false;
    uint64_t declared = 0, delivered = 0;
    SRes result = DecodeFile(output, input, declared, delivered, nullptr, steps);
    CloseFile(input);
    CloseFile(output);
    return result == SZ_OK && delivered == text.size();
}

// The SDK's own call for a whole stream in memory.
bool OneCall(const DecoderSteps* steps, const fs::path&, const std::vector<uint8_t>& container,
             std::vector<uint8_t>& text)
{
    ISzAlloc heap = HeapCoderAllocator();
    DecoderAllocator allocator{[](void* self, size_t size) {
                                   auto* a = static_cast<ISzAlloc*>(self);
                                   return a->Alloc(a, size);
                               },
                               [](void* self, void* block) {
                                   auto* a = static_cast<ISzAlloc*>(self);
                                   a->Free(a, block);
                               },
                               &heap};
    size_t produced = text.size(), consumed = container.size() - containerHeaderSize;
    int result = steps->decodeWhole(text.data(), produced, container.data() + containerHeaderSize, consumed,
                                    container.data(), 5, allocator);
    return result == SZ_OK && produced == text.size();
}

#ifdef BRINDLEMOX_BENCH_LIBLZMA
// liblzma's one call for a whole .lzma file in memory (what xz uses).
bool LiblzmaOneCall(const DecoderSteps*, const fs::path&, const std::vector<uint8_t>& container,
                    std::vector<uint8_t>& text)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
        return false;
    stream.next_in = container.data();
    stream.avail_in = container.size();
    stream.next_out = text.data();
    stream.avail_out = text.size();
    lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    const uint64_t out = stream.total_out;
    lzma_end(&stream);
    return (result == LZMA_STREAM_END || result == LZMA_OK) && out == text.size();
}
#endif

// Every candidate in turn, best of `repetitions`; the text checked once.
bool CompareCandidates(const fs::path& coded, const fs::path& plain, const char* program)
{
    const std::vector<uint8_t> container = ReadWhole(coded);
    const std::vector<uint8_t> expected = ReadWhole(plain);
    std::vector<uint8_t> text(expected.size(), 0);  // touched once, as a worker's reused buffer
    std::vector<Candidate> candidates;
    for (const DecoderSteps* steps : {&BuiltDecoderSteps(), &ReferenceDecoderSteps()}) {
        candidates.push_back({std::string(steps->name) + ", into memory", IntoMemory, steps});
        candidates.push_back({std::string(steps->name) + ", 64 KiB buffer", ThroughBuffer, steps});
        candidates.push_back({std::string(steps->name) + ", its one call", OneCall, steps});
    }
#ifdef BRINDLEMOX_BENCH_LIBLZMA
    candidates.push_back({std::string("liblzma ") + lzma_version_string() + ", its one call", LiblzmaOneCall, nullptr});
#endif
    std::vector<double> best(candidates.size(), 1e9);
    for (size_t c = 0; c < candidates.size(); ++c) {
        std::fill(text.begin(), text.end(), uint8_t(0));
        if (!candidates[c].decode(candidates[c].steps, coded, container, text) ||
            (candidates[c].decode != ThroughBuffer && text != expected)) {
            fprintf(stderr, "%s: %s did not give the text back\n", program, candidates[c].name.c_str());
            return false;
        }
    }
    for (int i = 0; i < repetitions; ++i) {
        for (size_t c = 0; c < candidates.size(); ++c) {
            auto start = std::chrono::steady_clock::now();
            candidates[c].decode(candidates[c].steps, coded, container, text);
            best[c] = std::min(best[c], Seconds(start));
        }
    }
    const double megabytes = double(expected.size()) / 1e6;
    const double base = best[0];
    printf("in this process, best of %d (ratio to the first):\n", repetitions);
    for (size_t c = 0; c < candidates.size(); ++c)
        printf("  %-62s %.3f s  %6.1f MB/s  %.3f\n", candidates[c].name.c_str(), best[c], megabytes / best[c],
               best[c] / base);
    return true;
}

int BenchFile(const fs::path& coded, const std::string& brindlemox, const std::string& xz, const char* program);

}  // namespace

int main(int argc, char** argv)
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
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i)
        files.push_back(argv[i]);
    if (files.empty()) {
        const fs::path corpusDir = CorpusFolder();
        if (corpusDir.empty()) {
            fprintf(stderr, "%s: bench/corpus.py could not build the corpus\n", argv[0]);
            return 1;
        }
        files.push_back(corpusDir / "text-00.lzma");
    }
    for (const fs::path& coded : files) {
        if (BenchFile(coded, brindlemox, xz, argv[0]) != 0)
            return 1;
    }
    return 0;
}

namespace {

int BenchFile(const fs::path& coded, const std::string& brindlemox, const std::string& xz, const char* program)
{
    const fs::path text = fs::path(coded).replace_extension(".txt");
    const fs::path corpusDir = coded.parent_path();
    if (!fs::exists(coded) || !fs::exists(text)) {
        fprintf(stderr, "%s: %s or %s not found\n", program, coded.c_str(), text.c_str());
        return 1;
    }
    const uint64_t textSize = fs::file_size(text);
    printf("corpus: %s, %llu bytes of text, %llu bytes coded\n", coded.c_str(), (unsigned long long)textSize,
           (unsigned long long)fs::file_size(coded));

    // Both must decode the file correctly before their times mean anything.
    const fs::path check = corpusDir / "decoded.check";
    RunTime ours = Run({brindlemox, "d", coded.string(), check.string()}, "/dev/null");
    bool correct = ours.status == 0 && SameFiles(check, text);
    fs::remove(check);
    if (!correct) {
        fprintf(stderr, "%s: brindlemox d did not give the corpus text back\n", program);
        return 1;
    }

    RunTime bestOurs, bestXz;
    bestOurs.wallSeconds = bestXz.wallSeconds = 1e9;
    bestOurs.cpuSeconds = bestXz.cpuSeconds = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        RunTime a = Run({brindlemox, "d", coded.string(), "/dev/null"}, "/dev/null");
        RunTime b = Run({xz, "--format=lzma", "-d", "-c", coded.string()}, "/dev/null");
        if (a.status != 0 || b.status != 0) {
            fprintf(stderr, "%s: a decode failed (brindlemox %d, xz %d)\n", program, a.status, b.status);
            return 1;
        }
        printf("run %d: brindlemox %.3f s (cpu %.3f s), xz %.3f s (cpu %.3f s)\n", i + 1, a.wallSeconds, a.cpuSeconds,
               b.wallSeconds, b.cpuSeconds);
        bestOurs.wallSeconds = std::min(bestOurs.wallSeconds, a.wallSeconds);
        bestOurs.cpuSeconds = std::min(bestOurs.cpuSeconds, a.cpuSeconds);
        bestXz.wallSeconds = std::min(bestXz.wallSeconds, b.wallSeconds);
        bestXz.cpuSeconds = std::min(bestXz.cpuSeconds, b.cpuSeconds);
    }
    const double megabytes = double(textSize) / 1e6;
    printf("best of %d: brindlemox d %.3f s (%.1f MB/s), xz --format=lzma -d %.3f s (%.1f MB/s)\n", repetitions,
           bestOurs.wallSeconds, megabytes / bestOurs.wallSeconds, bestXz.wallSeconds, megabytes / bestXz.wallSeconds);
    printf("time ratio brindlemox/xz: %.3f wall, %.3f cpu\n", bestOurs.wallSeconds / bestXz.wallSeconds,
           bestOurs.cpuSeconds / bestXz.cpuSeconds);
    return CompareCandidates(coded, text, program) ? 0 : 1;
}

}  // namespace
