#include "report/AnswersFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "run/TypedAnswers.h"

bool ReadAnswersFile(const char* name, PatternSetRecord& patterns)
{
    FILE* answers = fopen(name, "rb");
    if (!answers)
        return false;
    fflush(stdout);
    int savedStdout = dup(STDOUT_FILENO);
    int silent = open("/dev/null", O_WRONLY);
    if (savedStdout >= 0 && silent >= 0)
        dup2(silent, STDOUT_FILENO);
    EnterPatternSetFrom(answers);
    fflush(stdout);
    if (savedStdout >= 0 && silent >= 0)
        dup2(savedStdout, STDOUT_FILENO);
    if (silent >= 0)
        close(silent);
    if (savedStdout >= 0)
        close(savedStdout);
    fclose(answers);
    patterns = PatternSet;
    return true;
}

std::string TypedAnswersIn(const std::string& hitFolder)
{
    std::filesystem::path file = hitFolder.empty() ? std::filesystem::path(typedAnswersName)
                                                   : std::filesystem::path(hitFolder) / typedAnswersName;
    std::error_code ignored;
    return std::filesystem::is_regular_file(file, ignored) ? file.string() : std::string();
}
