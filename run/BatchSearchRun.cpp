#include "run/BatchSearchRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "console/ConsoleLines.h"
#include "console/ErrorLines.h"
#include "console/HelpScreen.h"
#include "console/MessageBuffer.h"
#include "console/RunSummary.h"
#include "counters/NumberFormat.h"
#include "counters/RunCounters.h"
#include "lzma/LzmaCoding.h"
#include "platform/Keyboard.h"
#include "platform/MachineLimits.h"
#include "platform/OpenWithoutWaiting.h"
#include "platform/WorkerPool.h"
#include "run/FilesAhead.h"
#include "run/HitFiles.h"
#include "run/ListFileEntry.h"
#include "run/ListedFileDecode.h"
#include "run/Progress.h"
#include "run/SearchPhase.h"

namespace {

void PrintDecodePerformanceSoFar(const RunCountersRecord& counters)
{
    uint64_t en = KilobytesPerClock(counters.encodedBytesTotal, counters.decodeClocks);
    uint64_t de = KilobytesPerClock(counters.decodedBytesTotal, counters.decodeClocks);
    PrintDecodePerformance(stdout, en, de);
}

// What the walk works with: the files done ahead, if any, and for the others
// the DecodeBuffer, the input stream and the pool's processors.
struct Walk {
    const SearchPlan& plan;
    ProgressLine& progress;
    std::unique_ptr<FilesAhead> ahead;
    WorkerPool& pool;
    RunTotals& totals;
    uint8_t* decodeBuffer;
    ListedFileInput& input;
    HeldErrorLines& errorLines;  // why the run ended early, for standard error
};

// Memory refused to the run: the DecodeBuffer's line, then the run ends.
int MemoryDenied(HeldErrorLines& errorLines)
{
    PrintLine(stdout, memoryDeniedLine);
    PrintLine(stdout, "");
    errorLines.Add("memory", ReasonOf(ENOMEM));
    return 1;
}

// A HitFile that lost records ends the run: it must not end "successfully".
// The console names the first that refused; standard error each of them.
bool HitFileRefusedWrite(HeldErrorLines& errorLines)
{
    const char* refused = WriteOutHitFiles();
    if (!refused)
        return false;
    PrintLine(stdout, cantWriteLine, refused);
    for (const HitFile* file : hitFiles) {
        if (file && file->writeError)
            errorLines.Add(file->name, ReasonOf(file->writeError));
    }
    return true;
}

// A console that refused its text ends the run as a HitFile does: the
// person would otherwise take a log cut short for a whole run. A closed
// pipe has ended the program before (SIGPIPE). Said on standard error only.
bool StandardOutputRefused(HeldErrorLines& errorLines)
{
    const std::string refusal = StandardOutputRefusal(false);
    if (refusal.empty())
        return false;
    errorLines.Add("standard output", refusal, true);
    return true;
}

// Decodes one listed file and searches it. false when the run must end.
bool ProcessEntry(const char* entry, size_t index, Walk& walk, char* messageBuffer)
{
    const std::unique_ptr<FileAhead> ahead = walk.ahead ? walk.ahead->Take(index, entry) : nullptr;
    // The walk's processor is busy while it decodes and searches a file itself.
    std::optional<ProcessorInUse> working;
    if (!ahead)
        working.emplace(walk.pool);
    // A file a worker decoded and that is still the same has been opened;
    // any other opens here (anything but a folder), and stays open for its
    // decode.
    int openError = 0;
    if (!ahead && !OpenListedName(entry, walk.input, &openError)) {
        PrintLine(stdout, cantOpenLine, entry);
        walk.errorLines.Add(entry, ReasonOf(openError));
        return false;
    }
    PrintLine(stdout, processingLine, entry);
    PrintLine(stdout, decodeLine);

    DecodedFile decoded = ahead ? ahead->decoded : DecodeOpenedFile(walk.input, walk.decodeBuffer, decodeBufferSize);
    // Under a memory limit, what the workers hold ahead may be what this
    // decode was refused: the rest of the run goes without them, as on one
    // processor, and the file is decoded again.
    if (!ahead && decoded.result == SZ_ERROR_MEM && walk.ahead) {
        walk.ahead.reset();
        walk.pool.EndIdleThreads();  // their stacks too
        if (OpenListedName(entry, walk.input))
            decoded = DecodeOpenedFile(walk.input, walk.decodeBuffer, decodeBufferSize);
    }
    if (!decoded.opened) {
        AppendErrorMessage(messageBuffer, cantOpenInputError);
        walk.errorLines.Add(entry, ReasonOf(errno != 0 ? errno : EIO));
        return false;
    }
    if (decoded.result != SZ_OK)
        walk.progress.FailedDecode(entry, DecodeFailureReason(decoded).c_str());
    FileTurn turn(walk.plan, walk.totals);
    turn.AddDecode(decoded);
    PrintDecodePerformanceSoFar(walk.totals.counters);

    if (ahead)
        ShowHeldSearch(*ahead->search, turn);
    else
        SearchText(decoded.text, uint32_t(decoded.deliveredSize), walk.pool, turn);
    // Both are looked at: each that refused is named.
    const bool hitFileRefused = HitFileRefusedWrite(walk.errorLines);
    return !StandardOutputRefused(walk.errorLines) && !hitFileRefused;
}

// About the time a thread takes to run once woken on a busy machine.
constexpr std::chrono::microseconds walkSpinWithProcessorToSpare{50};

// Decoders to work ahead of the walk: one per processor, as far as there
// are descriptors for their files, within half of the memory the process
// may still take. None on one processor, or when none can start. Each
// searches the files it decodes, with the processors `pool` can lend.
std::unique_ptr<FilesAhead> StartFilesAhead(const SearchPlan& plan, FILE* listFile, uint64_t listSize, WorkerPool& pool)
{
    // Each worker holds one listed file open; the walk needs one and a spare.
    uint64_t descriptors = AvailableDescriptors();
    uint64_t workers = std::min<uint64_t>(AvailableProcessors(), descriptors > 2 ? descriptors - 2 : 0);
    if (workers <= 1)
        return nullptr;
    // A thread's stack and its heap arena take address space of their own:
    // the workers' share stays within half of what the process may still
    // take, so that a limit leaves the walk its room (its stack grows into
    // it), and the texts and hit lines they hold ahead within half of the rest.
    const uint64_t perWorker = 72ull << 20;
    uint64_t memory = AvailableMemory();
    workers = std::min(workers, memory / (2 * perWorker));
    if (workers <= 1)
        return nullptr;
    uint64_t budget = (memory - workers * perWorker) / 2;
    // The walk spins for its file before it sleeps only on a processor of
    // its own: where the workers take every processor, the spin takes time
    // from them (2000 small files on 2 processors: 1.10 s against 1.02 s).
    const std::chrono::nanoseconds walkSpin =
        workers < AvailableProcessors() ? walkSpinWithProcessorToSpare : std::chrono::nanoseconds(0);
    std::unique_ptr<FilesAhead> ahead;
    try {
        ahead = std::make_unique<FilesAhead>(plan, fileno(listFile), listSize, unsigned(workers), budget,
                                             decodeBufferSize, pool, std::min(searchAheadBudget, budget), walkSpin);
    } catch (const std::bad_alloc&) {
    }
    // Fewer may have started than were asked for, or none.
    if (!ahead || ahead->workers() == 0)
        return nullptr;  // the walk does every file itself
    return ahead;
}

// Walks the ListFile byte by byte, polling for Esc before every byte; the
// list is read in pieces, so that its length costs no memory. false when an
// entry ended the run.
bool WalkListFile(const SearchPlan& plan, ProgressLine& progress, FILE* listFile, uint64_t listSize,
                  uint8_t* decodeBuffer, RunTotals& totals, char* messageBuffer, HeldErrorLines& errorLines)
{
    // The threads of the workers and of the scans in stretches, and the
    // processors they use; it outlives them.
    WorkerPool pool(AvailableProcessors());
    // Made before the workers start, who may take what memory a limit leaves.
    const auto input = std::make_unique<ListedFileInput>();
    std::unique_ptr<FilesAhead> ahead = StartFilesAhead(plan, listFile, listSize, pool);
    Walk walk{plan, progress, std::move(ahead), pool, totals, decodeBuffer, *input, errorLines};

    ListFileEntryReader reader;
    size_t entryIndex = 0;
    char piece[65536];
    uint64_t walked = 0;
    while (walked < listSize) {
        size_t wanted = size_t(std::min<uint64_t>(sizeof piece, listSize - walked));
        size_t got = fread(piece, 1, wanted, listFile);
        // Esc is looked for before the bytes that follow each entry (and
        // each piece), which is before every byte that could start a file.
        for (size_t i = 0; i < got;) {
            if (EscPressed()) {
                PrintLine(stdout, escLine);
                return true;
            }
            bool completed;
            i += reader.Take(reinterpret_cast<const uint8_t*>(piece) + i, got - i, completed);
            if (completed) {
                if (!ProcessEntry(reader.entry(), entryIndex++, walk, messageBuffer))
                    return false;
                progress.EntryDone(walked + i, totals);
            }
        }
        walked += got;
        if (got < wanted)
            break;  // the list is shorter than it measured
    }
    return true;
}

// Only a regular file is a list: a folder holds none, and a pipe or a
// device has no size to walk. Opened without waiting (a FIFO put in its
// place would wait for a writer) and then looked at. Null, with errno set,
// when it cannot be.
FILE* OpenListFile(const char* name)
{
    struct stat info;
    int fd = OpenWithoutWaiting(name, info);
    if (fd >= 0 && !S_ISREG(info.st_mode)) {
        close(fd);
        fd = -1;
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !file)
        close(fd);
    return file;
}

int SearchRun(const char* listFileName, SearchAlgorithmId algorithm, char* messageBuffer, HeldErrorLines& errorLines)
{
    PrintHelpScreen();

    // Pages that no decode touches cost nothing.
    const std::unique_ptr<uint8_t, decltype(&free)> decodeBuffer(static_cast<uint8_t*>(malloc(decodeBufferSize)),
                                                                 &free);
    if (!decodeBuffer)
        return MemoryDenied(errorLines);
    PrintLine(stdout, allocatedLine, std::to_string(decodeBufferSize >> 20));

    if (!listFileName) {
        PrintLine(stdout, noListFileLine);
        return 1;
    }
    FILE* listFile = OpenListFile(listFileName);
    if (!listFile) {
        PrintLine(stdout, cantOpenLine, listFileName);
        errorLines.Add(listFileName, errno == EINVAL ? "not a regular file" : ReasonOf(errno));
        return 1;
    }
    // A list whose length or start cannot be found cannot be walked either.
    off_t measured = fseeko(listFile, 0, SEEK_END) == 0 ? ftello(listFile) : -1;
    if (measured < 0 || fseeko(listFile, 0, SEEK_SET) != 0) {
        errorLines.Add(listFileName, ReasonOf(errno));
        fclose(listFile);
        PrintLine(stdout, cantOpenLine, listFileName);
        return 1;
    }
    uint64_t listSize = uint64_t(measured);
    PrintLine(stdout, ListSizeText(listSize));

    PatternSetRecord answers;
    HitFileOpenFailure failure;
    if (!PrepareSearchRun(answers, failure)) {
        if (failure.name)
            errorLines.Add(failure.name, ReasonOf(failure.error));
        return 1;
    }
    const SearchPlan plan(answers, algorithm);

    BeginKeyPolling();
    while (KeyPressed())
        ReadKey();  // keys typed during the prompts never count as Esc
    WatchForEsc();
    // The run's totals, the walk's to write.
    RunTotals totals;
    totals.counters.runStartTime = time(nullptr);
    ProgressLine progress(fileno(listFile), listSize, plan);
    bool walkedToEnd = false, memoryRefused = false;
    try {
        walkedToEnd =
            WalkListFile(plan, progress, listFile, listSize, decodeBuffer.get(), totals, messageBuffer, errorLines);
    } catch (const std::bad_alloc&) {
        memoryRefused = true;  // the progress line and the terminal are put back first
    }
    progress.End();
    EndKeyPolling();
    if (memoryRefused)
        return MemoryDenied(errorLines);
    if (!walkedToEnd)
        return 1;
    totals.counters.runEndTime = time(nullptr);

    PrintRunSummary(stdout, totals.counters);
    FinishSearchRun(totals.groups);
    if (HitFileRefusedWrite(errorLines))
        return 1;
    if (totals.counters.decodeErrorSum != 0) {
        PrintLine(stdout, doneWithErrorsLine);
        return 13;
    }
    PrintLine(stdout, doneLine);
    return 0;
}

}  // namespace

int BatchSearchRun(const char* listFileName, SearchAlgorithmId algorithm, char* messageBuffer,
                   HeldErrorLines& errorLines)
{
    // Memory refused anywhere else ends the run the same way; what the
    // HitFiles hold goes out at exit, in whole records.
    try {
        return SearchRun(listFileName, algorithm, messageBuffer, errorLines);
    } catch (const std::bad_alloc&) {
        return MemoryDenied(errorLines);
    }
}
