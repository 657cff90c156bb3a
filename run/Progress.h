#pragma once
#include <cstdint>
#include <memory>

#include "run/SearchPhase.h"

// The progress line of a long run: one self-overwriting line on standard
// error, shown only where it cannot collide with the console text: standard
// error is a terminal and standard output a file or /dev/null
// (`brindlemox list < answers > run.log`), not the terminal and not a pipe,
// whose reader (tee, less) may draw on the same terminal. Otherwise it writes
// nothing at all, so pipes, logs and the console text stay byte for byte the
// same.
//
// The run holds one ProgressLine around its walk of the ListFile, and tells
// it of each listed file done and of each that did not decode cleanly. A
// thread of its own redraws the line four times a second, from the
// decoders' running totals, so it moves also while one big file decodes; it
// sums the listed files' sizes meanwhile for the estimate of the time left.
// The line is erased at End (or when the ProgressLine goes), when a fatal
// signal ends the program, and before Ctrl-Z stops it; it is drawn only
// while the job is in the terminal's foreground, so a job continued with
// `bg` draws nothing until `fg`. Reads the run's totals; changes nothing.

// Whether a person watches standard error while standard output goes to a
// file: standard error is a terminal, standard output a regular file or
// /dev/null.
bool WatchedBesideRedirectedOutput();

struct ProgressDisplay;

// One run's progress line. One at a time: the line shares the terminal with
// the fatal-signal and Ctrl-Z callbacks, which take no arguments, through
// flags of the process (run/Progress.cpp).
class ProgressLine {
public:
    // listDescriptor: the ListFile, read again (pread) for the files' sizes;
    // plan: the run's, whose groups the line shows.
    ProgressLine(int listDescriptor, uint64_t listSize, const SearchPlan& plan);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // bytesWalked: ListFile bytes read so far, the entry's line end
    // included; totals: the run's, after the entry (the line shows the
    // groups' hits and follows the compressed bytes decoded).
    void EntryDone(uint64_t bytesWalked, const RunTotals& totals);

    // Names a listed file that did not decode cleanly on its own line above
    // the progress line, with the reason; without the line, on standard
    // error when that is a terminal, and nowhere else.
    void FailedDecode(const char* entry, const char* reason);

    // Erases the line; safe to call when nothing was shown, and again.
    void End();

private:
    std::unique_ptr<ProgressDisplay> display_;
};

// The line's text for a state of the run, for a terminal `columns` wide:
// the program's name, the files done, the share of the list, the text
// decoded, the hits of each group, the speed and the time left ("--" until
// the pace means something). Which fields are shown depends on the width
// alone, each given the room of its widest text; those that do not fit are
// left out, the least useful first: the files done, the text decoded, the
// program's name, the speed, the hits, the time left. From 60 columns on the
// share, the hits and the time left stay, the hits of four groups in their
// compact form ("P1=1.2M P2=0 P3=45k P4=3") where the full one does not fit.
struct ProgressState {
    uint64_t filesDone = 0;
    uint64_t bytesWalked = 0;
    uint64_t listSize = 0;
    uint64_t decodedBytes = 0;  // by all decoders, also those working ahead
    int64_t groupHits[patternGroupCount] = {};
    int groups = 0;  // groups with a main pattern, 0 to 4
    double elapsedSeconds = 0;  // since the walk began
    // The time left follows the walk's pace over the listed files'
    // compressed sizes, measured from its first file on: the time until the
    // first file's turn (decoders starting, caches cold) is not its pace.
    uint64_t workTotal = 0;  // the listed files' compressed sizes; 0 while unknown
    uint64_t workWalked = 0;  // those of the files walked so far
    uint64_t workAtFirst = 0;  // ... when the first one was
    double firstSeconds = 0;  // elapsedSeconds then
};
void FormatProgressLine(const ProgressState& state, unsigned columns, char* line, unsigned capacity);
