#include "run/BatchSearchRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "app/HelpScreen.h"
#include "app/MessageBuffer.h"
#include "lzma/LzmaCoding.h"
#include "platform/Keyboard.h"
#include "run/DecodeAhead.h"
#include "run/IdleCores.h"
#include "run/ListFileEntry.h"
#include "run/ListedFileDecode.h"
#include "run/NumberFormat.h"
#include "run/RunCounters.h"
#include "run/RunSummary.h"
#include "run/SearchAhead.h"
#include "run/SearchPhase.h"

namespace {

constexpr uint64_t decodeBufferSize = 0x10000001;  // 256 MiB and one byte

// The listed file must exist, be a regular file and open for reading.
bool ListedFileExists(const char* name)
{
    if (!IsListableFile(name))
        return false;
    FILE* file = fopen(name, "rb");
    if (!file)
        return false;
    fclose(file);
    return true;
}

void PrintDecodePerformance()
{
    char encodedText[27], decodedText[27];
    uint64_t en = KilobytesPerClock(RunCounters.encodedBytesTotal, RunCounters.decodeClocks);
    uint64_t de = KilobytesPerClock(RunCounters.decodedBytesTotal, RunCounters.decodeClocks);
    printf("Overall decode performance so far: %sKB/clock(EN) or %sKB/clock(DE)\n",
           FormatGroupedPadded(en, encodedText, 10) + 19,
           FormatGroupedPadded(de, decodedText, 10) + 19);
}

// Where the walk gets each entry's decoded text: decoded here and now into
// the DecodeBuffer, or taken from the decoders working ahead.
struct Decoder {
    DecodeAhead* ahead;
    SearchAhead* searchAhead;  // the files' searches done by the decoders, if any
    InputFileStream input;
    OutputFileStream output;
};

// Decodes one listed file and searches it. false when the run must end.
bool ProcessEntry(const char* entry, size_t index, Decoder& decoder, char* messageBuffer)
{
    if (!ListedFileExists(entry)) {
        printf("Brindlemox: Can't open %s file.\n", entry);
        return false;
    }
    printf("Processing %s ...\n", entry);
    printf("Doing DECODE from HDD to RAM ...\n");

    DecodedFile decoded = decoder.ahead
                              ? decoder.ahead->Take(index)
                              : DecodeListedFile(entry, decoder.input, decoder.output);
    if (!decoded.opened) {
        AppendErrorMessage(messageBuffer, "Can not open input file");
        return false;
    }
    RunCounters.decodeErrorSum += decoded.result;
    RunCounters.decodeClocks += double(decoded.decodeTicks);
    if (RunCounters.decodeClocks == 0)
        RunCounters.decodeClocks = 1;  // serves as a divisor
    RunCounters.encodedBytesTotal += decoded.compressedLength;
    // The search covers what this decode placed in memory, never the
    // header's claim or an earlier file's text.
    RunCounters.decodedBytesTotal += decoded.deliveredSize;
    PrintDecodePerformance();

    // A file its decoder could not search is searched here.
    std::unique_ptr<HeldFileSearch> held = decoder.searchAhead ? decoder.searchAhead->Take(index) : nullptr;
    if (held)
        ReplayFileSearch(*held);
    else
        SearchDecodedFile(decoded.text, uint32_t(decoded.deliveredSize));
    if (decoder.ahead)
        decoder.ahead->Release(index);
    return true;
}

// Walks the ListFile byte by byte, polling for Esc before every byte.
// false when an entry ended the run.
bool WalkListFile(const std::string& listBytes, char* messageBuffer)
{
    // One processor: every file is decoded in turn into the DecodeBuffer.
    // Several: each file is searched where it is decoded, ahead of its turn.
    std::unique_ptr<SearchAhead> searchAhead;
    std::unique_ptr<DecodeAhead> ahead;
    unsigned workers = AvailableProcessors();
    if (workers > 1) {
        std::vector<std::string> entries = ListFileEntries(listBytes);
        idleCores.Start(workers, workers, entries.size());
        searchAhead = std::make_unique<SearchAhead>(searchAheadBudget);
        ahead = std::make_unique<DecodeAhead>(std::move(entries), workers, DecodeAheadBudget(),
                                              decodeBufferCapacity, searchAhead->AfterDecode());
    }
    Decoder decoder{ahead.get(), searchAhead.get(), {}, {}};
    ConstructInputFileStream(decoder.input);
    ConstructOutputFileStream(decoder.output);

    ListFileEntryReader reader;
    size_t entryIndex = 0;
    for (char byte : listBytes) {
        if (KeyPressed() && ReadKey() == keyEsc) {
            printf("'Esc' was pressed, so skip the rest files and quit!\n");
            break;
        }
        if (reader.Take(uint8_t(byte)) &&
            !ProcessEntry(reader.entry(), entryIndex++, decoder, messageBuffer))
            return false;
    }
    return true;
}

// The ListFile's bytes, as far as they can be read. Read in pieces, so that
// a measured size the file does not hold costs no memory.
std::string ReadListFile(FILE* listFile, uint64_t size)
{
    std::string bytes;
    char piece[65536];
    while (bytes.size() < size) {
        size_t wanted = size_t(std::min<uint64_t>(sizeof piece, size - bytes.size()));
        size_t got = fread(piece, 1, wanted, listFile);
        bytes.append(piece, got);
        if (got < wanted)
            break;
    }
    return bytes;
}

// A folder opens for reading on this platform, but holds no list.
bool IsFolder(FILE* file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int BatchSearchRun(const char* listFileName, char* messageBuffer)
{
    decodeToStream = 0;
    PrintHelpScreen();

    // Held to the end of the process; pages that no decode touches cost nothing.
    decodeBuffer = static_cast<uint8_t*>(malloc(decodeBufferSize));
    if (!decodeBuffer) {
        puts("Brindlemox: Needed memory allocation denied!\n");
        return 1;
    }
    decodeBufferCapacity = decodeBufferSize;
    printf("Allocated memory for DEcoded file in MB: %lu\n", 256ul);

    if (!listFileName) {
        printf("Brindlemox: No list file was named: give one after the option.\n");
        return 1;
    }
    FILE* listFile = fopen(listFileName, "rb");
    if (listFile && IsFolder(listFile)) {
        fclose(listFile);
        listFile = nullptr;
    }
    if (!listFile) {
        printf("Brindlemox: Can't open %s file.\n", listFileName);
        return 1;
    }
    fseeko(listFile, 0, SEEK_END);
    off_t measured = ftello(listFile);
    uint64_t listSize = measured > 0 ? uint64_t(measured) : 0;
    fseeko(listFile, 0, SEEK_SET);
    printf("Size of input file with files for Brindlemoxing: %lu\n", (unsigned long)listSize);

    if (!PrepareSearchRun())
        return 1;
    std::string listBytes = ReadListFile(listFile, listSize);

    BeginKeyPolling();
    while (KeyPressed())
        ReadKey();  // keys typed during the prompts never count as Esc
    RunCounters.runStartTime = time(nullptr);
    bool walkedToEnd = WalkListFile(listBytes, messageBuffer);
    EndKeyPolling();
    if (!walkedToEnd)
        return 1;
    RunCounters.runEndTime = time(nullptr);

    PrintRunSummary();
    FinishSearchRun();
    if (RunCounters.decodeErrorSum != 0) {
        printf("Brindlemox: Done unsuccessfully(with decompress errors)?!\n");
        return 13;
    }
    printf("Brindlemox: Done successfully.\n");
    return 0;
}
