#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Inputs for replaying the fuzz targets inside the normal tests: the same
// kinds of seeds that scripts/fuzz-seeds writes, made in-process, their
// damaged variants, and repeatable random bytes.

using Input = std::string;

// The example texts the containers are made from: empty, tiny, a few lines,
// and one that decodes to more than the fuzz targets' memory destination.
std::vector<std::string> SeedTexts();

// The text coded by the program's own EncodeFile.
Input EncodeWithProgram(const std::string& text);

// The text coded by `xz --format=lzma` (size field all ones, end marker);
// empty when xz is not to be had.
Input EncodeWithXz(const std::string& text);

// Cut short at several lengths, single bits flipped, header fields changed,
// junk appended: the damage a container meets in real life.
std::vector<Input> DamagedVariants(const Input& container, unsigned seed);

// Pattern LF line pairs for the matcher targets: the wildcard examples of the
// help screen, CR line ends, bytes from 0x80 up, exact-search classics.
std::vector<Input> PatternLineSeeds();

// `count` pattern LF line pairs drawn from a few bytes (wildcards, letters of
// both cases, CR, 0xE9), so that matches and near misses are frequent.
std::vector<Input> RandomPatternLines(unsigned count, size_t maxLength, unsigned seed);

// `count` inputs of repeatable random bytes, up to maxLength long.
std::vector<Input> RandomInputs(unsigned count, size_t maxLength, unsigned seed);
