/*
 * Opens a named file for the pattern reader, and looks up the typed answers by their fixed name in
 * a folder.
 */
#include "report/AnswersFile.h"

#include <cstdio>
#include <filesystem>

#include "run/TypedAnswers.h"

bool ReadAnswersFile(const char* name, PatternSetRecord& patterns)
{
    FILE* answers = fopen(name, "rb");
    if (!answers)
        return false;
    patterns = ReadPatternAnswers(answers, nullptr);
    fclose(answers);
    return true;
}

std::string TypedAnswersIn(const std::string& hitFolder)
{
    std::filesystem::path file = hitFolder.empty() ? std::filesystem::path(typedAnswersName)
                                                   : std::filesystem::path(hitFolder) / typedAnswersName;
    // With an error code given, a failed look does not throw and counts as no file.
    std::error_code ignored;
    return std::filesystem::is_regular_file(file, ignored) ? file.string() : std::string();
}
