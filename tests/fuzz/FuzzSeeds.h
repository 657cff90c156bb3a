#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The seeds of every fuzz target, made in-process: written to the fuzzer's
// seed folders by write_fuzz_seeds (scripts/fuzz-seeds) and replayed by the
// normal tests, which add repeatable random bytes.

using Input = std::string;

struct Seed {
    std::string name;  // a file name, unique within its target
    Input bytes;
};

// The seeds of one target (its name as in fuzz/CMakeLists.txt: DecodeMemory,
// WildcardMatch, ...); none for a name that is no target.
std::vector<Seed> FuzzSeeds(const std::string& target);

// The targets FuzzSeeds knows.
std::vector<std::string> SeededTargets();

// Only the bytes of the seeds.
std::vector<Input> SeedBytes(const std::vector<Seed>& seeds);

// `count` pattern LF line pairs drawn from a few bytes (wildcards, letters of
// both cases, CR, 0xE9), so that matches and near misses are frequent.
std::vector<Input> RandomPatternLines(unsigned count, size_t maxLength, unsigned seed);

// `count` inputs of repeatable random bytes, up to maxLength long.
std::vector<Input> RandomInputs(unsigned count, size_t maxLength, unsigned seed);
