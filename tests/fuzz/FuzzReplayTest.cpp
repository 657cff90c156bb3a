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
const char* targetInProgress = "";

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
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void Replay(const char* name, Target target, const std::vector<Input>& inputs)
{
    signal(SIGABRT, SaveInputInProgress);
    signal(SIGSEGV, SaveInputInProgress);
    targetInProgress = name;
    for (const Input& input : inputs) {
        inputInProgress = &input;
        EXPECT_EQ(target(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
    }
    inputInProgress = nullptr;
}

std::vector<Input> DecodeInputs()
{
    std::vector<Input> inputs;
    unsigned seed = 1;
    for (const std::string& text : SeedTexts()) {
        for (const Input& container : {EncodeWithProgram(text), EncodeWithXz(text)}) {
            if (container.empty())
                continue;
            inputs.push_back(container);
            for (Input& variant : DamagedVariants(container, seed++))
                inputs.push_back(std::move(variant));
        }
    }
    for (Input& bytes : RandomInputs(200, 600, 99))
        inputs.push_back(std::move(bytes));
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
}

TEST(FuzzReplay, MatcherTargetsHoldOverSeedsAndRandomPairs)
{
    std::vector<Input> inputs = PatternLineSeeds();
    for (Input& pair : RandomPatternLines(3000, 14, 5))
        inputs.push_back(std::move(pair));
    for (Input& pair : RandomPatternLines(200, 300, 6))
        inputs.push_back(std::move(pair));
    for (Input& bytes : RandomInputs(300, 400, 7))
        inputs.push_back(std::move(bytes));
    Replay("WildcardMatch", FuzzWildcardMatch, inputs);
    Replay("ExactSearch", FuzzExactSearch, inputs);
}

}  // namespace
