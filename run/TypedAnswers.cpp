#include "run/TypedAnswers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/PlantedLinks.h"

namespace {

// One answer and its line end. An answer that ends in a CR gets a second
// one, as the prompts drop a single CR before the LF.
void AddAnswer(std::string& text, const PatternAnswer& answer)
{
    text.append(answer.text, answer.length);
    if (answer.length > 0 && answer.text[answer.length - 1] == '\r')
        text += '\r';
    text += '\n';
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
}

void WriteTypedAnswers(const PatternSetRecord& patterns)
{
    int fd = CreateRefusingPlantedLinks(typedAnswersName);
    bool written = fd >= 0 && WriteAll(fd, AnswersText(patterns));
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written)
        return;
    // Half an answers file would give the report other patterns than the run's.
    if (fd >= 0)
        unlink(typedAnswersName);
    fprintf(stderr, "brindlemox: %s: can't keep the typed answers: %s\n", typedAnswersName, strerror(error));
}

// Whether the file is the one standard input reads.
bool IsStandardInput(const struct stat& file)
{
    struct stat input;
    return fstat(STDIN_FILENO, &input) == 0 && input.st_dev == file.st_dev && input.st_ino == file.st_ino;
}

void RemoveEarlierAnswers()
{
    struct stat file;
    if (lstat(typedAnswersName, &file) != 0)
        return;
    struct stat target;
    if (stat(typedAnswersName, &target) == 0 && IsStandardInput(target))
        return;
    if (unlink(typedAnswersName) != 0 && errno != ENOENT)
        fprintf(stderr, "brindlemox: %s: can't remove the answers an earlier run kept: %s\n", typedAnswersName,
                strerror(errno));
}

}  // namespace

std::string AnswersText(const PatternSetRecord& patterns)
{
    std::string text;
    AddAnswer(text, patterns.masterPattern);
    for (const PatternGroup& group : patterns.group) {
        AddAnswer(text, group.mainPattern);
        if (group.mainPattern.length == 0)
            break;  // the empty main pattern that ended the entry
        for (const PatternAnswer& nested : group.nestedPattern) {
            AddAnswer(text, nested);
            if (nested.length == 0)
                break;
        }
    }
    return text;
}

void KeepTypedAnswers(const PatternSetRecord& patterns)
{
    if (isatty(STDIN_FILENO))
        WriteTypedAnswers(patterns);
    else
        RemoveEarlierAnswers();
}
