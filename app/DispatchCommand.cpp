/*
 * Picks an action from the argument count and gives back its exit status. Search arguments are
 * reduced to a list name and an algorithm for BatchSearchRun. Coding opens and measures the input
 * before it asks for the output, runs the coder, closes both streams and only then turns the
 * result into a report. A coding failure is told in two places: the reason goes into errorLines,
 * the general message into messageBuffer, and the call that appends that message also supplies the
 * status.
 */
#include "app/DispatchCommand.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "console/ConsoleLines.h"
#include "console/MessageBuffer.h"
#include "lzma/LzmaCoding.h"
#include "match/SearchAlgorithm.h"
#include "run/BatchSearchRun.h"
#include "run/ListedFileDecode.h"

namespace {

// Compares the whole argument, case included. Without a match, algorithm keeps its value, so the
// caller's default survives a list file name being tried as an option.
bool ParseSearchOption(const char* argument, SearchAlgorithmId& algorithm)
{
    static const struct {
        const char* text;
        SearchAlgorithmId algorithm;
    } options[] = {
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

int SearchMode(int argumentCount, char** arguments, char* messageBuffer, HeldErrorLines& errorLines)
{
    SearchAlgorithmId algorithm = SearchAlgorithmId::HorspoolBoyerMoore;
    int optionsSeen = 0;
    // The loop stops at the first argument that is no option. For "-SA3 list", i = 1 matches and i
    // = 2 does not, so optionsSeen is 1 and the list is arguments[2]; for "list" alone it is
    // arguments[1] and the Horspool default stays.
    for (int i = 1; i < argumentCount && ParseSearchOption(arguments[i], algorithm); ++i)
        ++optionsSeen;
    int listIndex = optionsSeen > 0 ? 2 : 1;
    // A lone option names no list file; the run reports that itself.
    const char* listFileName = listIndex < argumentCount ? arguments[listIndex] : nullptr;
    return BatchSearchRun(listFileName, algorithm, messageBuffer, errorLines);
}

int FileCodingCommand(char** arguments, char* messageBuffer, HeldErrorLines& errorLines)
{
    const char* command = arguments[1];
    // The length test must come first: strchr also finds the terminating zero, so an empty command
    // would otherwise count as a known letter.
    if (strlen(command) != 1 || !strchr("eEdD", command[0])) {
        errorLines.Add(command, "incorrect command: e, d or a list file (see man brindlemox)");
        return AppendErrorMessage(messageBuffer, incorrectCommandError);
    }
    const bool encode = command[0] == 'e' || command[0] == 'E';
    const char* inputName = arguments[2];
    const char* outputName = arguments[3];

    // The input as a listed file is read: counted, so that a decode that
    // fails can say where.
    const auto input = std::make_unique<ListedFileInput>();
    OutputFileStream output;
    ConstructOutputFileStream(output);
    int error = OpenInputFile(input->stream, inputName);
    if (error != 0) {
        errorLines.Add(inputName, ReasonOf(error));
        return AppendErrorMessage(messageBuffer, cantOpenInputError);
    }
    DecodedFile decoded;
    if (!MeasureListedFile(*input, decoded)) {
        errorLines.Add(inputName, ReasonOf(errno));
        return AppendErrorMessage(messageBuffer, cantOpenInputError);
    }
    // The input stream goes along so that an output naming the same file is told apart from an
    // ordinary open error. An input that cannot be opened or measured has returned by now, before
    // any output is opened.
    int outputOpened = OpenOutputFile(output, outputName, &input->stream);
    if (outputOpened == outputIsInput) {
        errorLines.Add(outputName, "the input file itself");
        return AppendErrorMessage(messageBuffer, sameFileError);
    }
    if (outputOpened != 0) {
        errorLines.Add(outputName, ReasonOf(outputOpened));
        return AppendErrorMessage(messageBuffer, cantOpenOutputError);
    }

    SRes result;
    if (encode) {
        uint64_t inputLength = 0;
        // A pipe has no length: it is coded with the size left open.
        if (GetFileLength(input->stream, inputLength) == -1)
            result = SZ_ERROR_READ;
        else
            result = EncodeFile(output, input->stream, inputLength);
    } else {
        uint64_t declaredSize = 0;
        result = DecodeFile(output, input->stream, declaredSize, decoded.deliveredSize);
    }
    // Copied at once, because closing the streams may change errno and the read and write cases
    // below still need the coder's own reason.
    const int codingError = errno;
    CloseFile(output);
    CloseFile(input->stream);
    decoded.result = result;
    NoteInputEnding(*input, decoded);

    switch (result) {
    case SZ_OK: return 0;
    case SZ_ERROR_MEM:
        errorLines.Add("memory", ReasonOf(ENOMEM));
        return AppendErrorMessage(messageBuffer, memoryError);
    case SZ_ERROR_DATA:
        errorLines.Add(inputName, DecodeFailureReason(decoded));
        return AppendErrorMessage(messageBuffer, dataError);
    case SZ_ERROR_WRITE:
        errorLines.Add(outputName, ReasonOf(codingError));
        return AppendErrorMessage(messageBuffer, cantWriteOutputError);
    case SZ_ERROR_READ:
        errorLines.Add(inputName, ReasonOf(codingError));
        return AppendErrorMessage(messageBuffer, cantReadInputError);
    // Other coder results have no message of their own, so the number itself is passed on; a
    // decode can still explain itself through decoded.
    default:
        errorLines.Add(inputName, encode ? "coder error " + std::to_string(result) : DecodeFailureReason(decoded));
        return AppendErrorCode(messageBuffer, result);
    }
}

}  // namespace

int DispatchCommand(int argumentCount, char** arguments, char* messageBuffer, HeldErrorLines& errorLines)
{
    switch (argumentCount) {
    case 1: AppendMessage(messageBuffer, usageText); return 0;
    // Two arguments are a list file or a lone option, three an option with its list file.
    case 2:
    case 3: return SearchMode(argumentCount, arguments, messageBuffer, errorLines);
    case 4: return FileCodingCommand(arguments, messageBuffer, errorLines);
    default:
        errorLines.Add("command line", "incorrect command: e or d takes two files, a search one list file "
                                       "(see man brindlemox)");
        return AppendErrorMessage(messageBuffer, incorrectCommandError);
    }
}
