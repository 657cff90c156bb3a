#include "run/PatternSet.h"

#include <unistd.h>

#include <string>

#include "console/ConsoleLines.h"
#include "run/Progress.h"
#include "run/TypedAnswers.h"

namespace {

const uint32_t answerCapacity = sizeof(PatternAnswer::text) - 1;

// Reads one line into the answer, without its LF and a CR right before it.
// Characters past the capacity are read and dropped, so the next prompt
// starts on the next line. End of input ends the line. Returns the length
// of the line as typed (without its line end), which is more than the
// answer holds when it was cut.
uint64_t ReadAnswer(FILE* input, PatternAnswer& answer)
{
    uint32_t length = 0;
    uint64_t lineLength = 0;
    int previous = EOF;
    int c;
    while ((c = getc(input)) != EOF && c != '\n') {
        if (length < answerCapacity)
            answer.text[length++] = char(c);
        ++lineLength;
        previous = c;
    }
    const bool endsInCr = c == '\n' && previous == '\r';
    // The CR of a CR LF pair is stored only when the line fitted.
    if (endsInCr && lineLength <= answerCapacity)
        --length;
    answer.text[length] = '\0';
    answer.length = length;
    return endsInCr ? lineLength - 1 : lineLength;
}

// With the answers typed on a terminal while standard output goes to a
// file, the prompts are shown on the terminal too: on standard error, so
// that what standard output gets stays the same.
bool PromptsOnTerminal(FILE* input)
{
    return isatty(fileno(input)) && WatchedBesideRedirectedOutput();
}

struct AnswerStreams {
    FILE* input;
    FILE* prompts;
    FILE* promptCopy;
    FILE* cutWarnings;
};

void Ask(PromptedPattern pattern, const AnswerStreams& streams, PatternAnswer& answer)
{
    const std::string prompt = PromptText(pattern);
    for (FILE* out : {streams.prompts, streams.promptCopy}) {
        if (out) {
            fputs(prompt.c_str(), out);
            fflush(out);
        }
    }
    FILE* const input = streams.input;
    FILE* const cutWarnings = streams.cutWarnings;
    const uint64_t typed = ReadAnswer(input, answer);
    if (typed > answer.length && cutWarnings)
        fprintf(cutWarnings, "brindlemox: %s: answer of %llu bytes cut to %u, the most an answer holds\n",
                PromptName(pattern).c_str(), static_cast<unsigned long long>(typed), answerCapacity);
}

}  // namespace

PatternSetRecord ReadPatternAnswers(FILE* input, FILE* prompts, FILE* promptCopy, FILE* cutWarnings)
{
    const AnswerStreams streams{input, prompts, promptCopy, cutWarnings};
    PatternSetRecord answers{};
    Ask(PromptedPattern{}, streams, answers.masterPattern);
    for (int k = 0; k < patternGroupCount; ++k) {
        PatternGroup& group = answers.group[k];
        Ask(PromptedPattern{k, -1}, streams, group.mainPattern);
        if (group.mainPattern.length == 0)
            break;  // an empty main pattern ends the whole entry
        for (int n = 0; n < nestedPatternCount; ++n) {
            Ask(PromptedPattern{k, n}, streams, group.nestedPattern[n]);
            if (group.nestedPattern[n].length == 0)
                break;  // an empty nested pattern ends only its own group
        }
    }
    return answers;
}

PatternSetRecord EnterPatternSet()
{
    const PatternSetRecord answers =
        ReadPatternAnswers(stdin, stdout, PromptsOnTerminal(stdin) ? stderr : nullptr, stderr);
    KeepTypedAnswers(answers);
    return answers;
}
