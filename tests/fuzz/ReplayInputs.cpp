/*
 * Makes the inputs that the replay tests feed to the fuzz targets: plain texts, containers encoded
 * from them by the program and by xz, damaged copies of those containers, pattern and line pairs,
 * and random bytes. The encoders turn a text into a container, and DamagedVariants turns a
 * container into many broken ones. What is random depends only on the seed passed in, so a failing
 * input can be made again.
 */
#include "tests/fuzz/ReplayInputs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "fuzz/FuzzTargets.h"
#include "fuzz/MemoryFiles.h"
#include "lzma/LzmaCoding.h"
#include "tests/support/Process.h"

// Ranges from the empty text to one that is at least 100,000 bytes longer than fuzzDecodeCapacity,
// so decoding is tried both within that capacity and beyond it.
std::vector<std::string> SeedTexts()
{
    std::string repeated;
    while (repeated.size() < fuzzDecodeCapacity + 100000)
        repeated += "A line that repeats, so the container stays small: 0123456789\n";
    return {"", "x", "one line\nand a second one\r\nand a third without end", SampleText(3000, 7),
            SampleText(70000, 8), repeated};
}

// Encodes in memory, with no temporary files. The size passed to EncodeFile is the length of the
// text, and an encoder error becomes an exception, so a returned container is a complete one.
Input EncodeWithProgram(const std::string& text)
{
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    input.file = OpenBytesForReading(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    char* coded = nullptr;
    size_t codedSize = 0;
    output.file = open_memstream(&coded, &codedSize);
    if (!input.file || !output.file)
        throw std::runtime_error("cannot open memory streams");
    SRes result = EncodeFile(output, input, text.size());
    // Closing comes before the copy: only then are the buffer pointer and size of open_memstream
    // final. The buffer is freed by hand after the copy.
    fclose(output.file);
    fclose(input.file);
    Input container(coded, codedSize);
    free(coded);
    if (result != SZ_OK)
        throw std::runtime_error("EncodeFile failed with " + std::to_string(result));
    return container;
}

// An empty result means that xz is not installed, and callers have to skip it; a failing xz throws
// instead.
Input EncodeWithXz(const std::string& text)
{
    const char* xz = "/usr/bin/xz";
    if (access(xz, X_OK) != 0)
        return {};
    ProcessResult run = RunProcess(xz, {"--format=lzma", "-6", "-c"}, text);
    if (run.exitStatus != 0)
        throw std::runtime_error("xz failed: " + run.err);
    return run.out;
}

// Returns broken copies only in the sense of changed bytes: a random cut may keep the full length,
// so a variant can equal the container. An empty container gives just 12 empty variants.
std::vector<Input> DamagedVariants(const Input& container, unsigned seed)
{
    std::vector<Input> variants;
    std::mt19937 random(seed);
    // Cut short: every length inside and just past the header, then spread out.
    for (size_t length = 0; length < container.size() && length < 24; ++length)
        variants.push_back(container.substr(0, length));
    for (int i = 0; i < 12; ++i)
        variants.push_back(container.substr(0, random() % (container.size() + 1)));
    // One flipped bit, in the header and anywhere.
    for (int i = 0; i < 40 && !container.empty(); ++i) {
        Input flipped = container;
        // Flips 0 to 12 stay within the 13 header bytes, where one bit changes the properties, the
        // dictionary size or the declared size; later ones range over the whole container.
        size_t position = i < 13 ? random() % std::min<size_t>(13, container.size())
                                 : random() % container.size();
        flipped[position] = char(flipped[position] ^ (1 << (random() % 8)));
        variants.push_back(flipped);
    }
    if (container.size() >= 13) {
        // Writes the size lowest byte first into bytes 5 to 12, the order in which the loop below
        // reads it.
        auto withSize = [&](uint64_t size) {
            Input changed = container;
            for (int i = 0; i < 8; ++i)
                changed[5 + i] = char(size >> (8 * i));
            return changed;
        };
        uint64_t declared = 0;
        for (int i = 7; i >= 0; --i)
            declared = (declared << 8) | uint8_t(container[5 + i]);
        // Sizes of nothing, one too few, one too many, far too many, not given (all ones) and
        // 2^40. A declared size of 100 gives 0, 99, 101 and 65,736 for the first four.
        for (uint64_t size : {uint64_t(0), declared - 1, declared + 1, declared * 2 + 65536,
                              ~uint64_t(0), uint64_t(1) << 40})
            variants.push_back(withSize(size));
        Input properties = container;
        // 224 is the highest properties byte LZMA allows and 225 the first it does not, so the
        // pair tests both sides of that check.
        for (uint8_t value : {0, 224, 225, 255}) {
            properties[0] = char(value);
            variants.push_back(properties);
        }
        Input dictionary = container;
        for (int i = 1; i < 5; ++i)
            dictionary[i] = 0;
        variants.push_back(dictionary);
        variants.push_back(container + "trailing bytes after the stream");
        variants.push_back(container.substr(0, 13));
    }
    return variants;
}

// Pattern, LF, then the line to search. The pairs mix wildcard and exact patterns, overlapping
// matches such as "aa" in "aaaa", a pattern longer than its line, and an input with no LF at all.
std::vector<Input> PatternLineSeeds()
{
    return {"abc\nABC", "abc\nxabc", "*\n", "@\nx", "#\n", "$\n\xe9", "%\n\xe9", "a@c\nabbc",
            "*.pdf@\nx.pdf\r", "*.pdf\nx.pdf\r", "########%\nNEW YORK\r", "$$$$$$$$@\nPrinting\r",
            "*%take@%$$@\nis taken by\r", "*%take@%$$@\n... would take it\r", "[\n{", "\xe9\n\xc9",
            "world\nhello world", "o\nhello world", "aa\naaaa", "aba\nababa", "cab\nabcabc",
            "at\nthe cat sat", "abcd\nabc", "\xe9\x61\nx\xe9\x61", "a*b*c*d*e\naXbXcXdXeX",
            std::string(300, '*') + "x\n" + std::string(960, 'x'), "\n", ""};
}

std::vector<Input> RandomPatternLines(unsigned count, size_t maxLength, unsigned seed)
{
    // Wildcards, letters at both ends of both ranges and their neighbours.
    static const char alphabet[] = "*@#$%aAbBzZ[`{ \r\xe9";
    std::mt19937 random(seed);
    std::vector<Input> inputs;
    for (unsigned i = 0; i < count; ++i) {
        Input input;
        for (int part = 0; part < 2; ++part) {
            // Drawn once for each side: with maxLength 14 an input has from 1 to 29 bytes, the LF
            // included.
            size_t length = random() % (maxLength + 1);
            for (size_t j = 0; j < length; ++j)
                input += alphabet[random() % (sizeof alphabet - 1)];
            if (part == 0)
                input += '\n';
        }
        inputs.push_back(input);
    }
    return inputs;
}

std::vector<Input> RandomInputs(unsigned count, size_t maxLength, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Input> inputs;
    for (unsigned i = 0; i < count; ++i) {
        // Created at its final length and then overwritten, with the low eight bits of one draw
        // for each byte.
        Input bytes(random() % (maxLength + 1), '\0');
        for (char& byte : bytes)
            byte = char(random());
        inputs.push_back(bytes);
    }
    return inputs;
}
