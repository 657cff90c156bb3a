#include "run/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "counters/NumberFormat.h"
#include "run/PatternSet.h"
#include "counters/RunCounters.h"
#include "run/SearchPhase.h"

namespace {

// Four redraws a second keep the line alive without costing the run time.
const int32_t redrawTicks = 250;

struct ProgressDisplay {
    bool shown = false;
    uint64_t listSize = 0;
    uint64_t filesDone = 0;
    uint64_t bytesWalked = 0;
    int32_t startTick = 0;
    int32_t lastDrawTick = 0;
    bool drawn = false;
    const GroupRunStates* groups = nullptr;
};
ProgressDisplay display;

// "1.2 GiB" and the like: three significant figures are enough at a glance.
void FormatSize(double bytes, char* text, size_t capacity)
{
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 5) {
        bytes /= 1024;
        ++unit;
    }
    if (unit == 0 || bytes >= 100)
        snprintf(text, capacity, "%.0f %s", bytes, units[unit]);
    else
        snprintf(text, capacity, "%.1f %s", bytes, units[unit]);
}

void FormatDuration(double seconds, char* text, size_t capacity)
{
    auto whole = static_cast<unsigned long long>(seconds + 0.5);
    if (whole >= 3600)
        snprintf(text, capacity, "%lluh%02llum", whole / 3600, whole / 60 % 60);
    else if (whole >= 60)
        snprintf(text, capacity, "%llum%02llus", whole / 60, whole % 60);
    else
        snprintf(text, capacity, "%llus", whole);
}

unsigned TerminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// The whole line is written with one call, so it never appears half drawn.
void WriteToTerminal(const char* text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void Draw(int32_t now)
{
    ProgressState state;
    state.filesDone = display.filesDone;
    state.listSize = display.listSize;
    state.decodedBytes = RunCounters.decodedBytesTotal;
    for (int k = 0; k < 4 && PatternSet.group[k].mainPattern.length != 0; ++k) {
        state.groupHits[k] = (*display.groups)[k].groupHitTotal;
        state.groups = k + 1;
    }
    state.elapsedSeconds = ClockSpan(display.startTick, now) / 1000.0;
    state.bytesWalked = display.bytesWalked;
    char line[512];
    line[0] = '\r';
    FormatProgressLine(state, TerminalColumns(), line + 1, sizeof line - 4);
    strcat(line, "\x1b[K");  // clears what a longer earlier line left
    WriteToTerminal(line, strlen(line));
    display.lastDrawTick = now;
    display.drawn = true;
}

}  // namespace

void FormatProgressLine(const ProgressState& state, unsigned columns, char* line, unsigned capacity)
{
    if (capacity == 0)
        return;
    size_t used = 0;
    // Appends what fits; the line stays NUL-terminated within capacity.
    auto append = [&](const char* format, auto... values) {
        if (used + 1 >= capacity)
            return;
        int wanted = snprintf(line + used, capacity - used, format, values...);
        if (wanted > 0)
            used = std::min(used + size_t(wanted), size_t(capacity) - 1);
    };
    char decoded[48], rate[48], left[48], count[27];
    double share = state.listSize ? double(state.bytesWalked) / double(state.listSize) : 1.0;
    if (share > 1)
        share = 1;
    line[0] = '\0';
    FormatSize(double(state.decodedBytes), decoded, sizeof decoded);
    append("brindlemox: file %s, %.0f%% of list, %s decoded", FormatGrouped(state.filesDone, count, 10),
           share * 100, decoded);
    for (int k = 0; k < state.groups; ++k)
        append("%s%s", k == 0 ? ", hits " : " / ", FormatGrouped(uint64_t(state.groupHits[k]), count, 10));
    if (state.elapsedSeconds > 0) {
        FormatSize(double(state.decodedBytes) / state.elapsedSeconds, rate, sizeof rate);
        append(", %s/s", rate);
        if (share > 0 && share < 1) {
            FormatDuration(state.elapsedSeconds * (1 - share) / share, left, sizeof left);
            append(", %s left", left);
        }
    }
    // One column less than the terminal, so the cursor never wraps the line.
    if (columns > 1 && used > columns - 1)
        line[columns - 1] = '\0';
}

void BeginProgress(uint64_t listSize, const GroupRunStates& groups)
{
    display = ProgressDisplay{};
    display.groups = &groups;
    display.shown = isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO);
    display.listSize = listSize;
    display.startTick = ProgramClock();
}

void NoteEntryDone(uint64_t bytesWalked)
{
    if (!display.shown)
        return;
    ++display.filesDone;
    display.bytesWalked = bytesWalked;
    int32_t now = ProgramClock();
    if (display.drawn && ClockSpan(display.lastDrawTick, now) < redrawTicks)
        return;
    Draw(now);
}

void EndProgress()
{
    if (display.shown && display.drawn)
        WriteToTerminal("\r\x1b[K", 4);
    display = ProgressDisplay{};
}
