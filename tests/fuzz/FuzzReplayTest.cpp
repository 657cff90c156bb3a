// Replays the fuzz targets over generated inputs, so that the same checks run
// in every test pass, not only while fuzzing.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <unistd.h>

#include "fuzz/FuzzTargets.h"
#include "tests/fuzz/FuzzSeeds.h"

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

std::vector<Input> Joined(std::vector<Input> a, std::vector<Input> b)
{
    for (Input& input : b)
        a.push_back(std::move(input));
    return a;
}

// The target's seeds, as the fuzzer starts from them, and more inputs.
std::vector<Input> SeedsAnd(const char* target, std::vector<Input> more)
{
    return Joined(SeedBytes(FuzzSeeds(target)), std::move(more));
}

// The seed files are written by these names: one lost to a repeated name
// would never be fuzzed.
TEST(FuzzSeeds, EveryTargetHasSeedsUnderNamesOfTheirOwn)
{
    for (const std::string& target : SeededTargets()) {
        const std::vector<Seed> seeds = FuzzSeeds(target);
        EXPECT_FALSE(seeds.empty()) << target;
        std::set<std::string> names;
        for (const Seed& seed : seeds)
            EXPECT_TRUE(names.insert(seed.name).second) << target << ": " << seed.name;
    }
    EXPECT_TRUE(FuzzSeeds("NoSuchTarget").empty());
}

std::vector<Input> DecodeInputs()
{
    std::vector<Input> inputs = SeedsAnd("DecodeMemory", RandomInputs(200, 600, 99));
    // Random bodies behind a plausible header: size known and size not given.
    for (Input& body : RandomInputs(100, 2000, 100)) {
        inputs.push_back(Input("\x5d\x00\x00\x01\x00\x00\x10\x00\x00\x00\x00\x00\x00", 13) + body);
        inputs.push_back(Input("\x5d\x00\x00\x01\x00\xff\xff\xff\xff\xff\xff\xff\xff", 13) + body);
    }
    return inputs;
}

TEST(FuzzReplay, DecodeTargetsHoldOverSeedsDamageAndRandomBytes)
{
    std::vector<Input> inputs = DecodeInputs();
    ASSERT_GT(inputs.size(), 500u);
    Replay("DecodeMemory", FuzzDecodeMemory, inputs);
    Replay("DecodeStream", FuzzDecodeStream, inputs);
    // The decoders only part where a stream's first byte is zero: random
    // bodies that start with one, too.
    for (Input& body : RandomInputs(100, 2000, 101)) {
        inputs.push_back(Input("\x5d\x00\x00\x01\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00", 14) + body);
        inputs.push_back(Input("\x5d\x00\x00\x01\x00\xff\xff\xff\xff\xff\xff\xff\xff\x00", 14) + body);
    }
    Replay("DecoderAgreement", FuzzDecoderAgreement, inputs);
}

TEST(FuzzReplay, MatcherTargetsHoldOverSeedsAndRandomPairs)
{
    const std::vector<Input> inputs =
        SeedsAnd("WildcardMatch", Joined(Joined(RandomPatternLines(3000, 14, 5), RandomPatternLines(200, 300, 6)),
                                         RandomInputs(300, 400, 7)));
    Replay("WildcardMatch", FuzzWildcardMatch, inputs);
    Replay("ExactSearch", FuzzExactSearch, inputs);
}

TEST(FuzzReplay, LineScanTargetHoldsOverTextsOfEveryShape)
{
    const std::vector<Input> randomTexts = RandomPatternLines(400, 40, 8);
    std::vector<Input> inputs = SeedBytes(FuzzSeeds("LineScan"));
    for (const Input& text : randomTexts) {
        for (char selector = 0; selector < 6; ++selector)
            inputs.push_back(selector + text);
    }
    const std::vector<Input> texts = SeedsAnd("SearchPhase", randomTexts);
    Replay("LineScan", FuzzLineScan, inputs);
    Replay("SearchPhase", FuzzSearchPhase, texts);
}

TEST(FuzzReplay, ListFileTargetHoldsOverListsOfEveryShape)
{
    const std::vector<Input> lists =
        SeedsAnd("ListFile", Joined(RandomPatternLines(300, 30, 9), RandomInputs(100, 3000, 10)));
    Replay("ListFile", FuzzListFile, lists);
}

TEST(FuzzReplay, PatternEntryTargetHoldsOverTypedAnswers)
{
    std::vector<Input> typed = SeedsAnd("PatternEntry", RandomInputs(100, 800, 12));
    for (Input& bytes : RandomPatternLines(300, 20, 11))
        typed.push_back(bytes + "\n" + bytes + "\r\n" + bytes);
    Replay("PatternEntry", FuzzPatternEntry, typed);
}

TEST(FuzzReplay, ReportTextTargetHoldsOverLinesAndLogs)
{
    const std::string hitGroup = "Doing SEARCH for Pattern2 at once and flushing hit-sentences ...\n";
    std::vector<Input> inputs =
        SeedsAnd("ReportText", Joined(RandomPatternLines(300, 40, 13), RandomInputs(100, 2000, 14)));
    // Random lines inside a group's hits, so the parser sees echoes of all kinds.
    for (Input& bytes : RandomInputs(100, 300, 15))
        inputs.push_back("Processing f ...\n" + hitGroup + "000,000,001 " + bytes + "\n");
    Replay("ReportText", FuzzReportText, inputs);
}

}  // namespace
