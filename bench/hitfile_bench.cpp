// Cost of appending hit records to a HitFile (its own buffer of whole records,
// written with write(2)) against the 1 MiB stdio stream the HitFiles used
// before, over the same records to a file in the temporary folder. The
// console echo goes with every hit, so it is timed alone as well. Run with the
// echo sent away and the report kept:
//
//     build/bench/hitfile_bench --benchmark_out=/dev/stderr
//         --benchmark_out_format=console >/dev/null
//
// Measured (15-core machine shared with other builds, three runs): the stdio
// stream 620-790 us per 4096 records (about 290 KB), WriteHitRecord 670-700
// us of which the echo alone takes 540-570 us, so the records cost about a
// fifth of what they did through stdio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/HitFiles.h"

namespace {

// Lines of 20 to 120 bytes, as sentences of real text are.
const std::vector<std::string>& Lines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> made;
        for (int i = 0; i < 4096; ++i)
            made.push_back(std::string(size_t(20 + (i * 37) % 100), char('a' + i % 26)));
        return made;
    }();
    return lines;
}

std::string TemporaryName()
{
    const char* folder = getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/brindlemox-hitfile-bench";
}

void StdioStream(benchmark::State& state)
{
    static char buffer[1 << 20];
    FILE* file = fopen(TemporaryName().c_str(), "wb");
    setvbuf(file, buffer, _IOFBF, sizeof buffer);
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& line : Lines()) {
            fwrite(line.data(), 1, line.size(), file);
            putc('\n', file);
            bytes += line.size() + 1;
        }
    }
    fclose(file);
    unlink(TemporaryName().c_str());
    state.SetBytesProcessed(int64_t(bytes));
}

void OwnBuffer(benchmark::State& state)
{
    HitFile file;
    AttachHitFile(file, open(TemporaryName().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), "bench");
    size_t bytes = 0;
    uint64_t number = 0;
    for (auto _ : state) {
        for (const std::string& line : Lines()) {
            WriteHitRecord(++number, reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()), &file);
            bytes += line.size() + 1;
        }
    }
    CloseHitFile(file);
    unlink(TemporaryName().c_str());
    state.SetBytesProcessed(int64_t(bytes));
}

// The echo alone, to take from OwnBuffer's time.
void EchoOnly(benchmark::State& state)
{
    HitFile file;  // no descriptor: writes fail at once and records are dropped
    AttachHitFile(file, -1, "none");
    file.writeError = EBADF;
    uint64_t number = 0;
    for (auto _ : state) {
        for (const std::string& line : Lines())
            WriteHitRecord(++number, reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()), &file);
    }
}

BENCHMARK(StdioStream);
BENCHMARK(OwnBuffer);
BENCHMARK(EchoOnly);

}  // namespace

BENCHMARK_MAIN();
