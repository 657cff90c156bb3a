/*
 * Feeds the fuzz bytes to ReadPatternAnswers as console input and compares each answer with that
 * of a plain line reader. The reader moves on only where a prompt is expected to read a line, so
 * one Next call too many or too few would shift the answers after it. An empty main pattern ends
 * all the groups, an empty nested pattern only its own group.
 */
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/MemoryFiles.h"
#include "run/PatternSet.h"
#include "tests/support/StdoutCapture.h"

namespace {

constexpr size_t answerCapacity = 271;

// The answers the console bytes give, line by line: at most 271 characters
// kept, the CR of a CR LF dropped from a line that fits, an empty answer once
// the input is used up.
class ReferenceAnswers {
public:
    ReferenceAnswers(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    std::string Next()
    {
        std::string line;
        bool endedByLineFeed = false;
        while (position_ < size_) {
            const uint8_t byte = data_[position_++];
            if (byte == '\n') {
                endedByLineFeed = true;
                break;
            }
            line += char(byte);
        }
        // The length still includes the CR here. A line of 270 characters and a CR is 271 long and
        // loses the CR now; one of 271 and a CR is 272 long and loses it to the cut below. A CR
        // that ends the input without an LF stays.
        if (endedByLineFeed && !line.empty() && line.back() == '\r' && line.size() <= answerCapacity)
            line.pop_back();
        return line.substr(0, answerCapacity);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

void CheckAnswer(const PatternAnswer& answer, const std::string& expected)
{
    // Checked first, because the length is the index used on the next line.
    FUZZ_CHECK(answer.length <= answerCapacity);
    FUZZ_CHECK(answer.text[answer.length] == '\0');
    FUZZ_CHECK(std::string(answer.text, answer.length) == expected);
}

void CheckEmpty(const PatternAnswer& answer)
{
    FUZZ_CHECK(answer.length == 0 && answer.text[0] == '\0');
}

}  // namespace

int FuzzPatternEntry(const uint8_t* data, size_t size)
{
    FILE* console = OpenBytesForReading(data, size);
    FUZZ_CHECK(console != nullptr);
    PatternSetRecord entered;
    {
        SilencedStdout silenced;
        entered = ReadPatternAnswers(console, stdout);
    }
    fclose(console);

    // The prompts in their order, each skipped as an empty answer directs.
    ReferenceAnswers answers(data, size);
    CheckAnswer(entered.masterPattern, answers.Next());
    bool ended = false;
    for (const PatternGroup& group : entered.group) {
        if (ended) {
            CheckEmpty(group.mainPattern);
            for (const PatternAnswer& nested : group.nestedPattern)
                CheckEmpty(nested);
            continue;
        }
        const std::string main = answers.Next();
        CheckAnswer(group.mainPattern, main);
        if (main.empty()) {
            ended = true;
            for (const PatternAnswer& nested : group.nestedPattern)
                CheckEmpty(nested);
            continue;
        }
        bool groupEnded = false;
        for (const PatternAnswer& nested : group.nestedPattern) {
            // After the lines "a", "b", "" and "c", the master is a, the first main pattern b and
            // its nested patterns are empty; c is left for the next group's main pattern.
            if (groupEnded) {
                CheckEmpty(nested);
                continue;
            }
            const std::string text = answers.Next();
            CheckAnswer(nested, text);
            groupEnded = text.empty();
        }
    }
    return 0;
}
