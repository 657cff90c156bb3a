// Replays the fuzz targets over generated inputs, so that the same checks run
// in every test pass, not only while fuzzing.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "fuzz/FuzzTargets.h"
#include "tests/fuzz/ReplayInputs.h"

namespace {

using Target = int (*)(const uint8_t*, size_t);

// The input in progress, saved to a file if a check aborts the process, so
// that it can be handed to the fuzz program as a reproducer.
const Input* inputInProgress = nullptr;
// Set by Replay and used as the end of the file name, so a failure in DecodeMemory is saved as
// replay-crash-DecodeMemory.
const char* targetInProgress = "";

// Handler for SIGABRT and SIGSEGV. It writes the raw bytes of the current input to a file in the
// working directory, then lets the signal end the process. With no input in progress it skips the
// file, so a crash outside the replay loop is not blamed on an input.
void SaveInputInProgress(int signalNumber)
{
    if (inputInProgress) {
        char name[128];
        snprintf(name, sizeof name, "replay-crash-%s", targetInProgress);
        if (FILE* file = fopen(name, "wb")) {
            fwrite(inputInProgress->data(), 1, inputInProgress->size(), file);
            fclose(file);
            fprintf(stderr, "replay: the failing input is saved in %s\n", name);
        }
    }
    // The default action must be back before the signal is raised again; otherwise the raise would
    // lead into this handler once more. The process then ends with the original signal, and the
    // test runner sees a crash.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Runs one target over the inputs in order. A target reports trouble in two ways: a result other
// than 0 fails the test and the loop goes on, while an abort or segmentation fault ends the
// process through SaveInputInProgress.
void Replay(const char* name, Target target, const std::vector<Input>& inputs)
{
    signal(SIGABRT, SaveInputInProgress);
    signal(SIGSEGV, SaveInputInProgress);
    targetInProgress = name;
    for (const Input& input : inputs) {
        // Points into the caller's vector, which stays unchanged during the loop, so the handler
        // can still read the bytes. It must be set before the target runs.
        inputInProgress = &input;
        EXPECT_EQ(target(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
    }
    // The handlers stay installed after the loop; clearing the pointer keeps them from saving an
    // input that has already passed.
    inputInProgress = nullptr;
}

// Builds the containers for both decode targets: the valid ones, their damaged variants, plain
// random bytes, and random bodies behind a valid header. All seeds are fixed, so a failure comes
// back on the next run.
std::vector<Input> DecodeInputs()
{
    std::vector<Input> inputs;
    unsigned seed = 1;
    for (const std::string& text : SeedTexts()) {
        for (const Input& container : {EncodeWithProgram(text), EncodeWithXz(text)}) {
            // EncodeWithXz returns nothing where xz is not installed; the program's own containers
            // are then the only ones.
            if (container.empty())
                continue;
            inputs.push_back(container);
            // A new seed for each container, so that the cuts and flipped bits fall in different
            // places.
            for (Input& variant : DamagedVariants(container, seed++))
                inputs.push_back(std::move(variant));
        }
    }
    for (Input& bytes : RandomInputs(200, 600, 99))
        inputs.push_back(std::move(bytes));
    // Random bodies behind a plausible header: size known and size not given.
    for (Input& body : RandomInputs(100, 2000, 100)) {
        // The explicit length 13 is needed because the literal holds zero bytes, at which a plain
        // conversion would stop. The size field, eight bytes from offset 5 with the lowest first,
        // reads 0x1000, so 4,096 bytes are declared.
        inputs.push_back(Input("\x5d\x00\x00\x01\x00\x00\x10\x00\x00\x00\x00\x00\x00", 13) + body);
        inputs.push_back(Input("\x5d\x00\x00\x01\x00\xff\xff\xff\xff\xff\xff\xff\xff", 13) + body);
    }
    return inputs;
}

TEST(FuzzReplay, DecodeTargetsHoldOverSeedsDamageAndRandomBytes)
{
    std::vector<Input> inputs = DecodeInputs();
    // The random inputs make up 400 of these, 200 plain and 200 with a header, so more than 100
    // must come from the encoded seed texts.
    ASSERT_GT(inputs.size(), 500u);
    Replay("DecodeMemory", FuzzDecodeMemory, inputs);
    Replay("DecodeStream", FuzzDecodeStream, inputs);
}

TEST(FuzzReplay, MatcherTargetsHoldOverSeedsAndRandomPairs)
{
    std::vector<Input> inputs = PatternLineSeeds();
    // Short pairs, up to 14 bytes on each side, match often; the 200 pairs further down reach 300
    // bytes a side. Both matchers get the same list.
    for (Input& pair : RandomPatternLines(3000, 14, 5))
        inputs.push_back(std::move(pair));
    for (Input& pair : RandomPatternLines(200, 300, 6))
        inputs.push_back(std::move(pair));
    for (Input& bytes : RandomInputs(300, 400, 7))
        inputs.push_back(std::move(bytes));
    Replay("WildcardMatch", FuzzWildcardMatch, inputs);
    Replay("ExactSearch", FuzzExactSearch, inputs);
}

TEST(FuzzReplay, LineScanTargetHoldsOverTextsOfEveryShape)
{
    std::vector<Input> texts = {"", "\n", "\n\n", "x", "abc\nabc\n\n", "abc\nabc\nx\n", "ab\nc",
                                "ab\ncd", "\nabc\nabc\n", "abc\nab<c\nabc\n",
                                std::string(960, 'a') + "\n" + std::string(961, 'a') + "\n",
                                "x.pdf\r\nis taken by\r\nNEW YORK\r\nPrinting\r\n",
                                "it would take it\n... would take it\r\n"};
    for (const std::string& text : SeedTexts())
        texts.push_back(text.substr(0, 20000));
    for (Input& pair : RandomPatternLines(400, 40, 8))
        texts.push_back(std::move(pair));
    std::vector<Input> inputs;
    // LineScan takes a selector byte, 0 to 5, ahead of the text, whereas SearchPhase gets the bare
    // text. The 13 fixed, 6 seed and 400 random texts make 419 inputs for SearchPhase and 2,514
    // for LineScan.
    for (const Input& text : texts) {
        for (char selector = 0; selector < 6; ++selector)
            inputs.push_back(selector + text);
    }
    Replay("LineScan", FuzzLineScan, inputs);
    Replay("SearchPhase", FuzzSearchPhase, texts);
}

TEST(FuzzReplay, ListFileTargetHoldsOverListsOfEveryShape)
{
    // The lines of 2,048 and 2,049 bytes test both sides of a length limit. The explicit length on
    // the string with the NUL keeps the bytes after it, which would otherwise be lost.
    std::vector<Input> lists = {"", "\n", "a", "a\n", "a\r\n", "\r\n\r\nb\n", "a\nb", "a\r\rb\n",
                                std::string("na\0me\n", 7), std::string(2048, 'x') + "\n",
                                std::string(2049, 'x') + "\nshort\n",
                                std::string(2048, 'x') + "\r\r\n" + std::string(5000, 'y') + "\n"};
    for (Input& bytes : RandomPatternLines(300, 30, 9))
        lists.push_back(std::move(bytes));
    for (Input& bytes : RandomInputs(100, 3000, 10))
        lists.push_back(std::move(bytes));
    Replay("ListFile", FuzzListFile, lists);
}

TEST(FuzzReplay, PatternEntryTargetHoldsOverTypedAnswers)
{
    std::vector<Input> typed = {"", "\n", "\n\n", "*take*\n*%take@%*\n\n*.pdf@\npdf\n\n$$$$$$$$@\n\n*\nwould\ntake\nit\n",
                                "m\r\np\r\nn1\r\nn2\r\nn3\r\nq\n", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\n",
                                std::string(271, 'x') + "\r\n" + std::string(272, 'y') + "\r\nz\n",
                                std::string(1000, 'w') + "\nafter a long line\n", "master\nmain\nno line end"};
    // A random pair already holds one LF, so three copies make six answers: most end in LF, one in
    // CR LF, and the last has no line end.
    for (Input& bytes : RandomPatternLines(300, 20, 11))
        typed.push_back(bytes + "\n" + bytes + "\r\n" + bytes);
    for (Input& bytes : RandomInputs(100, 800, 12))
        typed.push_back(std::move(bytes));
    Replay("PatternEntry", FuzzPatternEntry, typed);
}

TEST(FuzzReplay, ReportTextTargetHoldsOverLinesAndLogs)
{
    const std::string hitGroup = "Doing SEARCH for Pattern2 at once and flushing hit-sentences ...\n";
    // Besides plain lines, these are console logs with hits in order, hits before any file is
    // named, and a second file whose first hit is numbered 9.
    std::vector<Input> inputs = {"", "\n", "caf\xE9 &lt;\t\"q\" \\x41\r\n", "\xF0\x9F\x98\x80\xF0\x9F\n",
                                 std::string("nul\0byte\n", 9),
                                 "Processing a ...\n" + hitGroup + "000,000,001 x\r\n000,000,002 y\nFound 2 "
                                 "case-sensitive and unexact matches(hits), so far.\n",
                                 hitGroup + "000,000,001 before any file\n",
                                 "Processing a ...\n" + hitGroup + "000,000,001 x\nProcessing b ...\n" + hitGroup +
                                     "000,000,009 numbered wrong\n"};
    for (Input& bytes : RandomPatternLines(300, 40, 13))
        inputs.push_back(std::move(bytes));
    for (Input& bytes : RandomInputs(100, 2000, 14))
        inputs.push_back(std::move(bytes));
    // Random lines inside a group's hits, so the parser sees echoes of all kinds.
    for (Input& bytes : RandomInputs(100, 300, 15))
        inputs.push_back("Processing f ...\n" + hitGroup + "000,000,001 " + bytes + "\n");
    Replay("ReportText", FuzzReportText, inputs);
}

}  // namespace
