/*
 * Builds the starting inputs for a set of named targets, entirely in memory, from fixed strings,
 * three example texts and seeded pseudo-random choices. FuzzSeeds picks one builder by target
 * name. The decoder targets get containers, which start as NamedSeedTexts, pass through the
 * in-process encoder and, where installed, xz, and are then spread into damaged copies. The other
 * builders work on plain text or prompt answers, and LineScanSeeds reuses the output of
 * DecodedTextSeeds. Names come from text names and list positions, so reordering a list renames
 * its seeds.
 */
#include "tests/fuzz/FuzzSeeds.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "fuzz/FuzzTargets.h"
#include "fuzz/MemoryFiles.h"
#include "lzma/LzmaCoding.h"
#include "tests/support/Process.h"

namespace {

// Also carries finished containers in ContainerSeeds, where text holds coded bytes rather than
// readable text.
struct NamedText {
    std::string name;
    std::string text;
};

// Reads the texts in binary mode so their line ends arrive unchanged. A missing file and an empty
// one look the same here, and both throw, so a wrong source folder cannot quietly shrink the seed
// set.
std::vector<NamedText> ExampleTexts()
{
    std::vector<NamedText> texts;
    for (const char* name : {"garden-diary", "harbour-log", "printing-house"}) {
        std::ifstream in(std::string(BRINDLEMOX_SOURCE_DIR "/examples/") + name + ".txt", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.empty())
            throw std::runtime_error(std::string("cannot read the example text ") + name);
        texts.push_back({name, text});
    }
    return texts;
}

// The names become parts of seed names, so they have to stay distinct from each other and from the
// example names.
std::vector<NamedText> NamedSeedTexts()
{
    std::string repeated;
    // Grows the text past the decode capacity by at least 100000 bytes, so decoding it whole
    // cannot fit a destination of that capacity.
    while (repeated.size() < fuzzDecodeCapacity + 100000)
        repeated += "A line that repeats, so the container stays small: 0123456789\n";
    std::vector<NamedText> texts = {{"empty", ""},
                                    {"one-byte", "x"},
                                    {"lines", "one line\nand a second one\r\nand a third without end"},
                                    {"sample", SampleText(3000, 7)},
                                    {"sample-long", SampleText(70000, 8)},
                                    {"repeated", repeated}};
    for (NamedText& example : ExampleTexts())
        texts.push_back(std::move(example));
    return texts;
}

// Puts a CR before every LF without looking at what precedes it. An LF becomes CR LF, but a line
// that already ends in CR LF comes out as CR CR LF, which happens to the middle line of the
// "lines" text.
std::string WithCrLf(const std::string& text)
{
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Lines around the 960-byte limit of the tested lines, one with a CR LF end.
std::string LimitLines()
{
    std::string lines;
    // The fixed start is 15 bytes long, so the filler is length - 15 and each line has exactly the
    // listed length without its LF. The CR LF line returned below has 15 + 944 = 959 bytes, or 960
    // when the CR is counted.
    for (size_t length : {959, 960, 961, 962})
        lines += "it would take a" + std::string(length - 15, 'a') + "\n";
    return lines + "it would take a" + std::string(944, 'a') + "\r\n";
}

// Runs EncodeFile over memory streams instead of files on disk. The result code is checked only
// after both streams are closed and the buffer is freed, so a failed encode does not leak them.
Input EncodeWithProgram(const std::string& text)
{
    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    input.file = OpenBytesForReading(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    char* coded = nullptr;
    size_t codedSize = 0;
    // The stream allocates and grows the buffer itself. coded and codedSize are dependable only
    // after a flush or close, which is why the container is copied after fclose, and the buffer
    // then has to be released with free.
    output.file = open_memstream(&coded, &codedSize);
    if (!input.file || !output.file)
        throw std::runtime_error("cannot open memory streams");
    SRes result = EncodeFile(output, input, text.size());
    fclose(output.file);
    fclose(input.file);
    Input container(coded, codedSize);
    free(coded);
    if (result != SZ_OK)
        throw std::runtime_error("EncodeFile failed with " + std::to_string(result));
    return container;
}

// The text coded by `xz --format=lzma` with the options (size field all ones,
// end marker); empty when xz is not to be had.
Input EncodeWithXz(const std::string& text, const std::vector<std::string>& options)
{
    const char* xz = "/usr/bin/xz";
    if (access(xz, X_OK) != 0)
        return {};
    std::vector<std::string> arguments = {"--format=lzma", "-c"};
    // Inserts the options between the format and -c, giving for example --format=lzma -6 -c. No
    // file name is passed, so xz takes its input from standard input.
    arguments.insert(arguments.begin() + 1, options.begin(), options.end());
    ProcessResult run = RunProcess(xz, arguments, text);
    // A missing xz is tolerated above, but an xz that runs and fails is an error, since an empty
    // return value is read by the caller as "not installed".
    if (run.exitStatus != 0)
        throw std::runtime_error("xz failed: " + run.err);
    return run.out;
}

// Cut short at several lengths, single bits flipped, header fields changed,
// junk appended: the damage a container meets in real life.
std::vector<Input> DamagedVariants(const Input& container, unsigned seed)
{
    std::vector<Input> variants;
    std::mt19937 random(seed);
    // Cut short: every length inside and just past the header, then spread out.
    for (size_t length = 0; length < container.size() && length < 24; ++length)
        variants.push_back(container.substr(0, length));
    // The modulus is size + 1, so a cut may fall at the very end and leave the container whole. It
    // also keeps the modulus from being zero for an empty container.
    for (int i = 0; i < 12; ++i)
        variants.push_back(container.substr(0, random() % (container.size() + 1)));
    // One flipped bit, in the header and anywhere.
    for (int i = 0; i < 40 && !container.empty(); ++i) {
        Input flipped = container;
        // The first 13 rounds aim at the 13-byte header and the other 27 at any position. The
        // header range is capped at the container's size, so a shorter container is not indexed
        // past its end.
        size_t position = i < 13 ? random() % std::min<size_t>(13, container.size()) : random() % container.size();
        flipped[position] = char(flipped[position] ^ (1 << (random() % 8)));
        variants.push_back(flipped);
    }
    // The changes below write to fixed header offsets, so they need a complete header: the
    // properties byte at 0, the dictionary size at 1 to 4 and the declared size at 5 to 12.
    if (container.size() >= 13) {
        // Returns a copy with the declared size replaced, low byte first. A size of 65536 puts 1
        // at offset 7 and 0 in the other seven bytes.
        auto withSize = [&](uint64_t size) {
            Input changed = container;
            for (int i = 0; i < 8; ++i)
                changed[5 + i] = char(size >> (8 * i));
            return changed;
        };
        uint64_t declared = 0;
        // Reads the size field from its highest byte down. The uint8_t cast matters: where char is
        // signed, a byte from 0x80 up would otherwise be sign-extended and overwrite the bytes
        // already gathered.
        for (int i = 7; i >= 0; --i)
            declared = (declared << 8) | uint8_t(container[5 + i]);
        // The arithmetic is unsigned and wraps on purpose-free ground for any field value. A
        // declared 1 gives 0, 2 and 65538; an all-ones field gives 2^64 - 2, then 0, then 65534.
        for (uint64_t size :
             {uint64_t(0), declared - 1, declared + 1, declared * 2 + 65536, ~uint64_t(0), uint64_t(1) << 40})
            variants.push_back(withSize(size));
        Input properties = container;
        // The properties byte packs lc + 9 * (lp + 5 * pb), so 224 is the highest value that can
        // be valid and 225 the first impossible one. One copy is reused because each round
        // overwrites the same byte.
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

// Appends the list position to the kind, which keeps names unique within one call. Inserting an
// input in the middle shifts the names of all that follow.
std::vector<Seed> Numbered(const std::string& kind, const std::vector<Input>& inputs)
{
    std::vector<Seed> seeds;
    for (size_t i = 0; i < inputs.size(); ++i)
        seeds.push_back({kind + "-" + std::to_string(i), inputs[i]});
    return seeds;
}

// Takes the second list by value so that its seeds can be moved out, whether the caller passes a
// temporary or a copy.
void Append(std::vector<Seed>& seeds, std::vector<Seed> more)
{
    for (Seed& seed : more)
        seeds.push_back(std::move(seed));
}

// Containers by the program's own encoder and by xz (with a 4 KiB dictionary
// too: those decodes set up quickly, so the fuzzer runs many more of them),
// each with its damaged variants; a header alone and one with an impossible
// properties byte.
std::vector<Seed> ContainerSeeds()
{
    // Every call encodes all texts again and starts xz twice per text where it is installed, so
    // callers that need the list repeatedly do better to keep it.
    std::vector<Seed> seeds;
    unsigned damageSeed = 1;
    for (const NamedText& text : NamedSeedTexts()) {
        const NamedText containers[] = {
            {text.name + ".program", EncodeWithProgram(text.text)},
            {text.name + ".xz", EncodeWithXz(text.text, {"-6"})},
            {text.name + ".small", EncodeWithXz(text.text, {"--lzma1=preset=6,dict=4KiB"})}};
        for (const NamedText& container : containers) {
            // An empty container means xz was not found. It is skipped before damageSeed advances,
            // so the numbering depends on xz: the program's containers get damage seeds 1, 4, 7
            // with it and 1, 2, 3 without it.
            if (container.text.empty())
                continue;
            seeds.push_back({container.name + ".lzma", container.text});
            Append(seeds, Numbered(container.name + ".damaged", DamagedVariants(container.text, damageSeed++)));
        }
    }
    // The explicit length is needed because the header holds zero bytes, and a plain literal would
    // stop at the first one. Bytes 1 to 4 read low byte first as 0x01000000, a 16 MiB dictionary.
    seeds.push_back({"header-only", Input("\x5d\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 13)});
    seeds.push_back({"bad-properties", Input("\xe1\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 13)});
    // A declared size of 0 and a range coder that does not start at zero:
    // damaged to xz and the newer decoder, finished to 9.22.
    seeds.push_back(
        {"empty-with-code", Input("\x5d\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\xfa\x4d\x00\x00", 18)});
    return seeds;
}

// Pattern LF line pairs: the wildcard examples of the help screen, CR line
// ends, bytes from 0x80 up, exact-search classics, and lines of the example
// texts with their first word as pattern.
std::vector<Seed> PatternLineSeeds()
{
    // In the pair with \xe9\x61 the letter a is written as an escape because a hex escape swallows
    // every hex digit that follows it. The last entry has no LF at all, so it lacks even the
    // separator between pattern and line.
    std::vector<Seed> seeds = Numbered("pair", {"abc\nABC",
                                                "abc\nxabc",
                                                "*\n",
                                                "@\nx",
                                                "#\n",
                                                "$\n\xe9",
                                                "%\n\xe9",
                                                "a@c\nabc",
                                                "a@c\nabbc",
                                                "*.pdf@\nx.pdf\r",
                                                "*.pdf\nx.pdf\r",
                                                "########%\nNEW YORK\r",
                                                "$$$$$$$$@\nPrinting\r",
                                                "*%take@%$$@\nis taken by\r",
                                                "*%take@%$$@\n... would take it\r",
                                                "[\n{",
                                                "\xe9\n\xc9",
                                                "world\nhello world",
                                                "o\nhello world",
                                                "aa\naaaa",
                                                "aba\nababa",
                                                "cab\nabcabc",
                                                "at\nthe cat sat",
                                                "abcd\nabc",
                                                "\xe9\x61\nx\xe9\x61",
                                                "a*b*c*d*e\naXbXcXdXeX",
                                                "*a*b*c*\nxxaxxbxxcxx",
                                                std::string(300, '*') + "x\n" + std::string(960, 'x'),
                                                "\n",
                                                ""});
    // Shared by all example texts, so the limit of 40 lines counts across them and later texts
    // contribute only what earlier ones leave over. Each line gives two seeds, at most 80 in all.
    int number = 0;
    for (const NamedText& example : ExampleTexts()) {
        size_t start = 0;
        while (start < example.text.size() && number < 40) {
            size_t end = example.text.find('\n', start);
            if (end == std::string::npos)
                end = example.text.size();
            const std::string line = example.text.substr(start, end - start);
            // Steps over the LF. After a last line without one, start becomes size + 1, which ends
            // the loop.
            start = end + 1;
            if (line.empty())
                continue;
            // Without a space, find returns npos and the whole line becomes the word. A line that
            // begins with a space gives an empty word, hence the patterns "**" and "".
            const std::string word = line.substr(0, line.find(' '));
            seeds.push_back({"line-" + std::to_string(number), "*" + word + "*\n" + line});
            seeds.push_back({"word-" + std::to_string(number), word + "\n" + line});
            ++number;
        }
    }
    return seeds;
}

// Decoded texts of every shape: line ends LF, CR LF and none, empty lines,
// the excluded '<', lines around the length limit, the seed texts.
std::vector<Seed> DecodedTextSeeds()
{
    std::vector<Seed> seeds = Numbered(
        "shape", {"", "\n", "\n\n", "x", "abc\nabc\n\n", "abc\nabc\nx\n", "ab\nc", "ab\ncd", "\nabc\nabc\n",
                  "abc\nab<c\nabc\n", std::string(960, 'a') + "\n" + std::string(961, 'a') + "\n",
                  "x.pdf\r\nis taken by\r\nNEW YORK\r\nPrinting\r\n", "it would take it\n... would take it\r\n",
                  "it would take it\n... would take it\r\nx.pdf\r\nPrinting\r\n<take>\n\n",
                  "x.pdf\r\nis taken by\r\nab<c\nNEW YORK\r\n\n"});
    seeds.push_back({"limit", LimitLines()});
    for (const NamedText& text : NamedSeedTexts()) {
        // Only the first 20000 bytes are used, which keeps the long sample and the repeated text
        // small. The CR LF twin is cut before conversion, so it can be longer than 20000 bytes.
        seeds.push_back({text.name, text.text.substr(0, 20000)});
        seeds.push_back({text.name + "-crlf", WithCrLf(text.text.substr(0, 20000))});
    }
    return seeds;
}

// A pattern-set selector byte before each decoded text.
std::vector<Seed> LineScanSeeds()
{
    std::vector<Seed> seeds;
    for (const Seed& text : DecodedTextSeeds()) {
        // The selector is the raw byte value 0 to 5, not a digit character; only the name shows it
        // as a digit, as in 0-limit. Each decoded text therefore yields six seeds.
        for (char selector = 0; selector < 6; ++selector)
            seeds.push_back({std::to_string(int(selector)) + "-" + text.name, selector + text.bytes});
    }
    return seeds;
}

std::vector<Seed> ListFileSeeds()
{
    // Lines of 2048 and 2049 bytes sit on both sides of one length, and CRs appear doubled, in
    // mid-line and alone before an LF. The entry with a zero byte needs its explicit length to get
    // past that byte.
    return Numbered("list",
                    {"", "\n", "a", "a\n", "a\r\n", "\r\n\r\nb\n", "a\nb", "a\r\rb\n", std::string("na\0me\n", 7),
                     std::string(2048, 'x') + "\n", std::string(2049, 'x') + "\nshort\n",
                     std::string(2048, 'x') + "\r\r\n" + std::string(5000, 'y') + "\n",
                     "garden-diary.txt.lzma\nharbour-log.txt.lzma\nprinting-house.txt.lzma\n",
                     "garden-diary.txt.lzma\r\n\r\nharbour-log.txt.lzma\r\nno-line-end.lzma"});
}

// What is typed at the pattern prompts: the example answers, CR LF ends,
// more answers than prompts, nothing, answers past the prompts' lengths.
std::vector<Seed> PatternEntrySeeds()
{
    // Binary mode keeps the file's own line ends, so the plain example and its WithCrLf copy
    // differ only by the added CRs.
    std::ifstream in(BRINDLEMOX_SOURCE_DIR "/examples/patterns.in", std::ios::binary);
    const std::string example((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Numbered("typed",
                    {"", "\n", "\n\n", example, WithCrLf(example), "m\r\np\r\nn1\r\nn2\r\nn3\r\nq\n",
                     "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\n", std::string(300, 'x') + "\r\nmain\n",
                     std::string(270, 'x') + "\r\n" + std::string(271, 'y') + "\r\n" + std::string(272, 'z') + "\nw\n",
                     std::string(271, 'x') + "\r\n" + std::string(272, 'y') + "\r\nz\n",
                     std::string(1000, 'w') + "\nafter a long line\n", "master\nmain\nno line end"});
}

// Hit lines with bytes that need escaping, and console logs with hits and
// prompts in and out of place.
std::vector<Seed> ReportTextSeeds()
{
    const std::string hitGroup = "Doing SEARCH for Pattern2 at once and flushing hit-sentences ...\n";
    // The second line of bytes is a complete four-byte UTF-8 character followed by the first two
    // bytes of another, cut off by the LF. The console logs vary one thing at a time: hits under a
    // file, hits before any file, and a number out of sequence.
    return Numbered("report", {"", "\n", "caf\xE9 &lt;\t\"q\" \\x41\r\n", "\xF0\x9F\x98\x80\xF0\x9F\n",
                               std::string("nul\0byte\n", 9),
                               "Processing a ...\n" + hitGroup +
                                   "000,000,001 x\r\n000,000,002 y\nFound 2 "
                                   "case-sensitive and unexact matches(hits), so far.\n",
                               hitGroup + "000,000,001 before any file\n",
                               "Processing a ...\n" + hitGroup + "000,000,001 x\nProcessing b ...\n" + hitGroup +
                                   "000,000,009 numbered wrong\n",
                               // A prompt of a group past the fourth.
                               "\nInput Master-pattern(hit only 'Enter' to skip): - Input "
                               "Pattern9_NestedPattern1(hit only 'Enter' to skip): Processing a ...\n"});
}

}  // namespace

// Has to be kept in step with the branches of FuzzSeeds: a name listed here without a branch there
// would silently get no seeds.
std::vector<std::string> SeededTargets()
{
    return {"DecodeMemory", "DecodeStream", "DecoderAgreement", "WildcardMatch", "ExactSearch",
            "LineScan",     "ListFile",     "SearchPhase",      "PatternEntry",  "ReportText"};
}

std::vector<Seed> FuzzSeeds(const std::string& target)
{
    // The three decoder targets share one seed set, so a container that troubles one of them is
    // also given to the others.
    if (target == "DecodeMemory" || target == "DecodeStream" || target == "DecoderAgreement")
        return ContainerSeeds();
    if (target == "WildcardMatch" || target == "ExactSearch")
        return PatternLineSeeds();
    if (target == "LineScan")
        return LineScanSeeds();
    if (target == "SearchPhase")
        return DecodedTextSeeds();
    if (target == "ListFile")
        return ListFileSeeds();
    if (target == "PatternEntry")
        return PatternEntrySeeds();
    if (target == "ReportText")
        return ReportTextSeeds();
    return {};
}

std::vector<Input> SeedBytes(const std::vector<Seed>& seeds)
{
    std::vector<Input> bytes;
    for (const Seed& seed : seeds)
        bytes.push_back(seed.bytes);
    return bytes;
}

// Each input is two random parts with one LF between them. The alphabet has no LF, so that
// separator is the only one, and either part can be empty because lengths run from 0 to maxLength.
std::vector<Input> RandomPatternLines(unsigned count, size_t maxLength, unsigned seed)
{
    // Wildcards, letters at both ends of both ranges and their neighbours.
    static const char alphabet[] = "*@#$%aAbBzZ[`{ \r\xe9";
    std::mt19937 random(seed);
    std::vector<Input> inputs;
    for (unsigned i = 0; i < count; ++i) {
        Input input;
        for (int part = 0; part < 2; ++part) {
            size_t length = random() % (maxLength + 1);
            // The array size counts the literal's closing zero byte, so one is subtracted to keep
            // that byte from being drawn.
            for (size_t j = 0; j < length; ++j)
                input += alphabet[random() % (sizeof alphabet - 1)];
            if (part == 0)
                input += '\n';
        }
        inputs.push_back(input);
    }
    return inputs;
}

// Equal arguments give equal inputs on every platform. Lengths run from 0 to maxLength, and each
// byte is the low eight bits of one draw.
std::vector<Input> RandomInputs(unsigned count, size_t maxLength, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Input> inputs;
    for (unsigned i = 0; i < count; ++i) {
        Input bytes(random() % (maxLength + 1), '\0');
        for (char& byte : bytes)
            byte = char(random());
        inputs.push_back(bytes);
    }
    return inputs;
}
