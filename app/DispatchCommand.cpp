/*
 * Turns the argument count into one of three actions: usage text, a batch search or coding a
 * single file. Each action adds its text to the caller's messageBuffer and returns the exit
 * status, so nothing is printed here. A search option takes effect through the global
 * SearchAlgorithm, which must be set before BatchSearchRun starts.
 */
#include "app/DispatchCommand.h"

#include <cstring>

#include "app/MessageBuffer.h"
#include "lzma/LzmaCoding.h"
#include "match/SearchAlgorithm.h"
#include "run/BatchSearchRun.h"

namespace {

const char usageText[] =
    "\nLZMA Utility 4.65 : Public domain : 2009-02-03\n"
    "\nUsage:  lzma <e|d> inputFile outputFile\n"
    "  e: encode file\n"
    "  d: decode file\n";

// Matching is exact and case-sensitive. When nothing matches, algorithm keeps its old value, so a
// plain list name leaves the default in force.
bool ParseSearchOption(const char* argument, SearchAlgorithmId& algorithm)
{
    static const struct { const char* text; SearchAlgorithmId algorithm; } options[] = {
        {"-SA1", SearchAlgorithmId::BruteForce},
        {"-SA2", SearchAlgorithmId::QuickBoyerMoore},
        {"-SA3", SearchAlgorithmId::SmithBoyerMoore},
        {"-SA4", SearchAlgorithmId::KarpRabinVont},
    };
    for (const auto& option : options) {
        if (strcmp(argument, option.text) == 0) {
            algorithm = option.algorithm;
            return true;
        }
    }
    return false;
}

int SearchMode(int argumentCount, char** arguments, char* messageBuffer)
{
    int optionsSeen = 0;
    for (int i = 1; i < argumentCount && ParseSearchOption(arguments[i], SearchAlgorithm); ++i)
        ++optionsSeen;
    // With "-SA2 list" the list is argument 2; with "list" alone it is argument 1.
    int listIndex = optionsSeen > 0 ? 2 : 1;
    // A lone option names no list file; the run reports that itself.
    const char* listFileName = listIndex < argumentCount ? arguments[listIndex] : nullptr;
    return BatchSearchRun(listFileName, messageBuffer);
}

int FileCodingCommand(char** arguments, char* messageBuffer)
{
    const char* command = arguments[1];
    // The length test must come first: strchr also finds the terminating zero, so an empty command
    // would otherwise pass as valid.
    if (strlen(command) != 1 || !strchr("eEdD", command[0]))
        return AppendErrorMessage(messageBuffer, "Incorrect command");
    const bool encode = command[0] == 'e' || command[0] == 'E';

    InputFileStream input;
    OutputFileStream output;
    ConstructInputFileStream(input);
    ConstructOutputFileStream(output);
    if (OpenInputFile(input, arguments[2]) != 0)
        return AppendErrorMessage(messageBuffer, "Can not open input file");
    // The input is opened first, so a missing input ends the command before the output is touched,
    // and the open input is there to compare the output with.
    int outputOpened = OpenOutputFile(output, arguments[3], &input);
    if (outputOpened == outputIsInput)
        return AppendErrorMessage(messageBuffer, "Input and output are the same file");
    if (outputOpened != 0)
        return AppendErrorMessage(messageBuffer, "Can not open output file");

    SRes result;
    if (encode) {
        uint64_t inputLength = 0;
        GetFileLength(input, inputLength);
        result = EncodeFile(output, input, inputLength);
    } else {
        uint64_t declaredSize = 0, deliveredSize = 0;
        result = DecodeFile(output, input, declaredSize, deliveredSize);
    }
    CloseFile(output);
    CloseFile(input);

    // Success adds no message; a result without its own text is reported as a hexadecimal code.
    switch (result) {
    case SZ_OK: return 0;
    case SZ_ERROR_MEM: return AppendErrorMessage(messageBuffer, "Can not allocate memory");
    case SZ_ERROR_DATA: return AppendErrorMessage(messageBuffer, "Data error");
    case SZ_ERROR_WRITE: return AppendErrorMessage(messageBuffer, "Can not write output file");
    case SZ_ERROR_READ: return AppendErrorMessage(messageBuffer, "Can not read input file");
    default: return AppendErrorCode(messageBuffer, result);
    }
}

}  // namespace

int DispatchCommand(int argumentCount, char** arguments, char* messageBuffer)
{
    switch (argumentCount) {
    case 1:
        strcat(messageBuffer, usageText);
        return 0;
    // Counts of 2 and 3 mean one or two real arguments, so arguments[1] exists in SearchMode.
    case 2:
    case 3:
        return SearchMode(argumentCount, arguments, messageBuffer);
    case 4:
        return FileCodingCommand(arguments, messageBuffer);
    default:
        return AppendErrorMessage(messageBuffer, "Incorrect command");
    }
}
