// write_fuzz_seeds OUTDIR: writes the seeds of every fuzz target into
// OUTDIR/<Target>/, one file per seed (scripts/fuzz-seeds runs it).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "tests/fuzz/FuzzSeeds.h"

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 2) {
        fprintf(stderr, "Usage: write_fuzz_seeds OUTDIR\n");
        return 2;
    }
    try {
        const std::filesystem::path out = arguments[1];
        size_t files = 0;
        for (const std::string& target : SeededTargets()) {
            // create_directories also makes OUTDIR itself and accepts folders that already exist,
            // so a second run overwrites seeds of the same name and leaves other files there.
            std::filesystem::create_directories(out / target);
            for (const Seed& seed : FuzzSeeds(target)) {
                std::ofstream file(out / target / seed.name, std::ios::binary);
                file.write(seed.bytes.data(), std::streamsize(seed.bytes.size()));
                // write may leave the bytes in the stream's buffer, and flushing before the check
                // makes a full disk show here. A failed open shows here too, since the stream then
                // stays in its failed state.
                if (!file.flush()) {
                    fprintf(stderr, "write_fuzz_seeds: cannot write %s\n", (out / target / seed.name).c_str());
                    return 1;
                }
                ++files;
            }
        }
        printf("Seeds in %s: %zu files\n", out.c_str(), files);
        return 0;
    } catch (const std::exception& error) {
        fprintf(stderr, "write_fuzz_seeds: %s\n", error.what());
        return 1;
    }
}
