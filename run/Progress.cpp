#include "run/Progress.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "console/ErrorLines.h"
#include "counters/NumberFormat.h"
#include "lzma/LzmaCoding.h"
#include "platform/FatalSignals.h"
#include "platform/JobControl.h"
#include "platform/TerminalWidth.h"
#include "platform/WatcherThread.h"
#include "run/ListFileLookahead.h"
#include "run/SearchPhase.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Four redraws a second keep the line alive without costing the run time.
const auto redrawPeriod = std::chrono::milliseconds(250);

// An estimate needs the walk's pace over this long at least, and the run
// this old: the first seconds' pace says little about the rest.
const double paceSeconds = 1;
const double estimateAfterSeconds = 2;

const char eraseLine[] = "\r\x1b[K";

// What the walk publishes for the drawing thread.
struct Published {
    std::atomic<uint64_t> filesDone{0};
    std::atomic<uint64_t> bytesWalked{0};
    std::atomic<int64_t> groupHits[patternGroupCount] = {};
    std::atomic<uint64_t> workTotal{0};
    std::atomic<uint64_t> workWalked{0};
    std::atomic<uint64_t> workAtFirst{0};
    std::atomic<double> firstSeconds{0};
};

}  // namespace

// A run's line: written by the walk before the drawer starts and after it
// is joined; meanwhile the walk publishes its figures in `published`.
struct ProgressDisplay {
    bool shown = false;
    int groups = 0;
    int listDescriptor = -1;
    uint64_t listSize = 0;
    SteadyClock::time_point start;
    uint64_t decodedAtStart = 0;  // decodes before this run are not its work
    Published published;
    WatcherThread drawer;
    std::mutex mutex;  // guards stop and redrawSoon
    std::condition_variable wake;
    bool stop = false;
    bool redrawSoon = false;
    std::atomic<bool> stopWalk{false};  // ends the sizes' walk early
};

namespace {

// The terminal has three writers: the drawing thread, the walk (a failed
// decode) and a fatal signal's callback. One at a time, through this flag,
// since a lock is not for signal handlers; `ended` keeps a late draw from
// bringing the line back after its erasure. Process-wide, as the fatal
// signal's and Ctrl-Z's callbacks take no arguments.
std::atomic<bool> terminalBusy{false};
std::atomic<bool> lineOnScreen{false};
std::atomic<bool> ended{true};
// Set while Ctrl-Z has the job stopped, from its erasure of the line until
// the job goes on; nothing is drawn meanwhile.
std::atomic<bool> stopped{false};

// Waits for the terminal, a millisecond at a time. A fatal signal's callback
// gives up after a while rather than hang a dying program.
bool AcquireTerminal(int triesLeft = -1)
{
    while (terminalBusy.exchange(true, std::memory_order_acquire)) {
        if (triesLeft-- == 0)
            return false;
        const timespec millisecond = {0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
    return true;
}

void ReleaseTerminal()
{
    terminalBusy.store(false, std::memory_order_release);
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

void EraseOnFatalSignal()
{
    if (ended.exchange(true))
        return;
    if (!AcquireTerminal(200))
        return;
    if (lineOnScreen.load())
        WriteToTerminal(eraseLine, sizeof eraseLine - 1);
    // Not released: the program is ending.
}

// Ctrl-Z: the line goes before the shell says "Stopped", so nothing is left
// of it above the shell's prompt; it comes back at the next redraw once the
// job goes on in the foreground.
void EraseBeforeStop()
{
    if (ended.load() || !AcquireTerminal(200))
        return;
    stopped.store(true);
    if (lineOnScreen.exchange(false))
        WriteToTerminal(eraseLine, sizeof eraseLine - 1);
    ReleaseTerminal();
}

void DrawAgainAfterContinue()
{
    stopped.store(false);
}

// A job in the background leaves the terminal to the one in the foreground
// (and to the shell): its line would be drawn into theirs.
bool InForeground()
{
    return tcgetpgrp(STDERR_FILENO) == getpgrp();
}

// The fatal signals' and Ctrl-Z's callbacks wait for the terminal, so the
// thread that has it takes neither until it lets go.
struct TerminalSignalsHeld {
    FatalSignalsHeld fatal;
    JobSignalsHeld job;
};

// "1.2 GiB" and the like: three significant figures are enough at a glance.
// At most 8 characters ("1023 MiB", "16.0 EiB").
void FormatSize(double bytes, char* text, size_t capacity)
{
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 6) {
        bytes /= 1024;
        ++unit;
    }
    if (unit == 0 || bytes >= 100)
        snprintf(text, capacity, "%.0f %s", bytes, units[unit]);
    else
        snprintf(text, capacity, "%.1f %s", bytes, units[unit]);
}

// At most 6 characters: "45s", "1m15s", "12h05m", and ">99h" beyond.
void FormatDuration(double seconds, char* text, size_t capacity)
{
    auto whole = static_cast<unsigned long long>(seconds + 0.5);
    if (whole >= 100 * 3600)
        snprintf(text, capacity, ">99h");
    else if (whole >= 3600)
        snprintf(text, capacity, "%lluh%02llum", whole / 3600, whole / 60 % 60);
    else if (whole >= 60)
        snprintf(text, capacity, "%llum%02llus", whole / 60, whole % 60);
    else
        snprintf(text, capacity, "%llus", whole);
}

// At most 4 characters: "999", "1.2k", "45k", "999k", "1.2M" ... "18E";
// rounded down, so a count is never shown above what it is.
void FormatCompactCount(uint64_t count, char* text, size_t capacity)
{
    if (count < 1000) {
        snprintf(text, capacity, "%llu", static_cast<unsigned long long>(count));
        return;
    }
    static const char suffixes[] = "kMGTPE";
    uint64_t unit = 1000;
    int suffix = 0;
    while (count / unit >= 1000 && suffix < 5) {
        unit *= 1000;
        ++suffix;
    }
    const auto whole = static_cast<unsigned long long>(count / unit);
    if (whole < 10)
        snprintf(text, capacity, "%llu.%llu%c", whole, static_cast<unsigned long long>(count % unit / (unit / 10)),
                 suffixes[suffix]);
    else
        snprintf(text, capacity, "%llu%c", whole, suffixes[suffix]);
}

ProgressState CurrentState(const ProgressDisplay& display)
{
    ProgressState state;
    const Published& published = display.published;
    state.filesDone = published.filesDone.load();
    state.bytesWalked = published.bytesWalked.load();
    state.listSize = display.listSize;
    state.groups = display.groups;
    for (int k = 0; k < display.groups; ++k)
        state.groupHits[k] = published.groupHits[k].load();
    state.decodedBytes = DecodedToMemorySoFar() - display.decodedAtStart;
    state.workTotal = published.workTotal.load();
    state.workWalked = published.workWalked.load();
    state.workAtFirst = published.workAtFirst.load();
    state.firstSeconds = published.firstSeconds.load();
    state.elapsedSeconds = std::chrono::duration<double>(SteadyClock::now() - display.start).count();
    return state;
}

void Draw(const ProgressDisplay& display)
{
    char line[512];
    line[0] = '\r';
    FormatProgressLine(CurrentState(display), StandardErrorColumns(), line + 1, sizeof line - 5);
    strcat(line, "\x1b[K");  // clears what a longer earlier line left
    if (!AcquireTerminal())
        return;
    // Asked with the terminal held: a Ctrl-Z and a `bg` may come between a
    // look before and the write, and the line would land in the shell's.
    if (!ended.load() && !stopped.load() && InForeground()) {
        WriteToTerminal(line, strlen(line));
        lineOnScreen.store(true);
    }
    ReleaseTerminal();
}

// The listed files' compressed sizes, summed between redraws; what cannot
// be looked at counts nothing, as it gives the decoders no work.
class ListSizes {
public:
    explicit ListSizes(ProgressDisplay& display) : display_(display), list_(display.listDescriptor, display.listSize) {}

    // Sums until `until`; true once the whole list is summed.
    bool SumUntil(SteadyClock::time_point until)
    {
        std::string entry;
        while (!done_) {
            if (!list_.Next(entry, display_.stopWalk)) {
                done_ = true;
                // A zero total reads as "not known yet".
                display_.published.workTotal.store(total_ > 0 ? total_ : 1);
                break;
            }
            struct stat info;
            if (stat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                total_ += uint64_t(info.st_size);
            if (SteadyClock::now() >= until)
                break;
        }
        return done_;
    }

private:
    ProgressDisplay& display_;
    ListFileLookahead list_;
    uint64_t total_ = 0;
    bool done_ = false;
};

void DrawUntilStopped(ProgressDisplay& display)
{
    // A fatal signal or Ctrl-Z is handled on another thread, never halfway
    // through a draw.
    TerminalSignalsHeld held;
    ListSizes sizes(display);
    std::unique_lock<std::mutex> lock(display.mutex);
    while (!display.stop) {
        display.redrawSoon = false;
        lock.unlock();
        Draw(display);
        SteadyClock::time_point next = SteadyClock::now() + redrawPeriod;
        sizes.SumUntil(next);
        lock.lock();
        display.wake.wait_until(lock, next, [&] { return display.stop || display.redrawSoon; });
    }
}

}  // namespace

bool WatchedBesideRedirectedOutput()
{
    if (!isatty(STDERR_FILENO))
        return false;
    struct stat output, null;
    if (fstat(STDOUT_FILENO, &output) != 0)
        return false;
    if (S_ISREG(output.st_mode))
        return true;
    return S_ISCHR(output.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           output.st_rdev == null.st_rdev;
}

namespace {

// Which fields are shown depends on the width alone, never on the figures:
// each field is given the room of its widest text, so a figure that grows or
// shrinks between redraws never makes a field come or go.
struct Field {
    std::string text;
    size_t room;
    int keep;  // the order in which fields leave a narrow terminal
    bool shown = true;
};

// The line's fields for a state, in their order after the program's name.
struct ProgressFields {
    ProgressFields() = default;
    ProgressFields(const ProgressFields&) = delete;  // inOrder points into it

    Field prefix{"brindlemox: ", 12, 3};
    Field files, share, decoded, hits, rate, left;
    std::string compactHits;  // the hits' compact form, for a narrow line

    Field* const inOrder[6] = {&files, &share, &decoded, &hits, &rate, &left};

    // The columns the shown fields take, with ", " between them.
    size_t Needed() const
    {
        size_t total = prefix.shown ? prefix.room : 0;
        bool first = true;
        for (const Field* field : inOrder) {
            if (field->shown) {
                total += field->room + (first ? 0 : 2);
                first = false;
            }
        }
        return total;
    }
};

std::string Grouped(uint64_t value)
{
    char number[27];
    return FormatGrouped(value, number, 10);
}

std::string Compact(uint64_t value)
{
    char number[27];
    FormatCompactCount(value, number, sizeof number);
    return number;
}

std::string SizeText(double bytes)
{
    char size[32];
    FormatSize(bytes, size, sizeof size);
    return size;
}

// The share of the list walked, at most the whole of it.
double ShareWalked(const ProgressState& state)
{
    const double share = state.listSize ? double(state.bytesWalked) / double(state.listSize) : 1.0;
    return share > 1 ? 1 : share;
}

// The time left follows the walk's pace once it means something; "--" until
// then, so the field holds its place.
std::string TimeLeft(const ProgressState& state)
{
    const double paceSpan = state.elapsedSeconds - state.firstSeconds;
    const bool walked = ShareWalked(state) >= 1 || (state.workTotal > 0 && state.workWalked >= state.workTotal);
    const bool estimate = state.filesDone > 1 && state.workTotal > state.workWalked &&
                          state.workWalked > state.workAtFirst && state.elapsedSeconds >= estimateAfterSeconds &&
                          paceSpan >= paceSeconds;
    if (walked)
        return "0s";
    if (!estimate)
        return "--";
    char duration[16];
    const double pace = double(state.workWalked - state.workAtFirst) / paceSpan;
    FormatDuration(double(state.workTotal - state.workWalked) / pace, duration, sizeof duration);
    return duration;
}

void FillFields(const ProgressState& state, ProgressFields& fields)
{
    // A list of N bytes names at most N / 2 files, each with its line end.
    const size_t filesRoom = std::max<size_t>(Grouped(state.listSize / 2).size(), 4) + 6;
    std::string files = Grouped(state.filesDone);
    if (files.size() + 6 > filesRoom)
        files = Compact(state.filesDone);
    fields.files = {files + (state.filesDone == 1 ? " file" : " files"), filesRoom, 1};

    char share[32];
    snprintf(share, sizeof share, "%.0f%%", ShareWalked(state) * 100);
    fields.share = {std::string(share) + " of list", 12, 7};

    fields.decoded = {SizeText(double(state.decodedBytes)) + " decoded", 16, 2};

    // The hits take what the others leave, at least their compact form
    // ("P1=1.2M P2=0"); the full one ("hits P1=1,234,567 P2=0") when it fits.
    std::string fullHits = "hits";
    for (int k = 0; k < state.groups; ++k) {
        const uint64_t hits = uint64_t(state.groupHits[k]);
        char label[16];  // formatted in place: GCC 12 warns falsely (-Wrestrict) on "P" + std::string
        snprintf(label, sizeof label, "P%d=", k + 1);
        fullHits += std::string(" ") + label + Grouped(hits);
        fields.compactHits += std::string(k == 0 ? "" : " ") + label + Compact(hits);
    }
    fields.hits = {fullHits, state.groups > 0 ? size_t(8 * state.groups - 1) : 0, 5, state.groups > 0};

    const double rate = state.elapsedSeconds > 0 ? double(state.decodedBytes) / state.elapsedSeconds : 0;
    fields.rate = {SizeText(rate) + "/s", 10, 4};

    fields.left = {TimeLeft(state) + " left", 11, 6};
}

// Leaves out the fields that do not fit `width`, the least useful first, and
// gives the hits their compact form where the full one does not fit.
void FitFields(ProgressFields& fields, size_t width)
{
    for (int keep = 1; keep < 7 && fields.Needed() > width; ++keep) {
        fields.prefix.shown = fields.prefix.shown && fields.prefix.keep != keep;
        for (Field* field : fields.inOrder)
            field->shown = field->shown && field->keep != keep;
    }
    if (fields.hits.shown && fields.hits.text.size() > width - (fields.Needed() - fields.hits.room))
        fields.hits.text = fields.compactHits;
}

// The shown fields into line[0..capacity-1], NUL-terminated, cut at `width`.
void WriteFields(const ProgressFields& fields, size_t width, char* line, unsigned capacity)
{
    size_t used = 0;
    auto append = [&](const std::string& text) {
        size_t take = std::min(text.size(), size_t(capacity - 1 - used));
        memcpy(line + used, text.data(), take);
        used += take;
    };
    if (fields.prefix.shown)
        append(fields.prefix.text);
    bool first = true;
    for (const Field* field : fields.inOrder) {
        if (!field->shown)
            continue;
        if (!first)
            append(", ");
        append(field->text);
        first = false;
    }
    // The share alone may still be too wide: it is cut at the edge.
    if (width > 0 && used > width)
        used = width;
    line[used] = '\0';
}

}  // namespace

void FormatProgressLine(const ProgressState& state, unsigned columns, char* line, unsigned capacity)
{
    if (capacity == 0)
        return;
    ProgressFields fields;
    FillFields(state, fields);
    // One column less than the terminal, so the cursor never wraps the line.
    const size_t width = columns > 1 ? columns - 1 : 0;
    FitFields(fields, width);
    WriteFields(fields, width, line, capacity);
}

ProgressLine::ProgressLine(int listDescriptor, uint64_t listSize, const SearchPlan& plan)
    : display_(std::make_unique<ProgressDisplay>())
{
    ProgressDisplay& display = *display_;
    display.shown = WatchedBesideRedirectedOutput();
    if (!display.shown)
        return;
    display.groups = plan.GroupsEntered();
    display.listDescriptor = listDescriptor;
    display.listSize = listSize;
    display.start = SteadyClock::now();
    display.decodedAtStart = DecodedToMemorySoFar();
    lineOnScreen = false;
    ended = false;
    stopped = false;
    OnFatalSignal(EraseOnFatalSignal);
    OnJobStop(EraseBeforeStop, DrawAgainAfterContinue);
    if (!display.drawer.Start([&display] { DrawUntilStopped(display); })) {
        // No thread to spare: the run goes on without its progress line.
        ended = true;
        display.shown = false;
        return;
    }
    // Drawn once before the walk, so that a run shorter than the drawing
    // thread's start shows its line too.
    TerminalSignalsHeld held;
    Draw(display);
}

ProgressLine::~ProgressLine()
{
    End();
}

void ProgressLine::EntryDone(uint64_t bytesWalked, const RunTotals& totals)
{
    ProgressDisplay& display = *display_;
    if (!display.shown)
        return;
    Published& published = display.published;
    for (int k = 0; k < display.groups; ++k)
        published.groupHits[k].store(totals.groups[k].groupHitTotal);
    published.bytesWalked.store(bytesWalked);
    const uint64_t walked = totals.counters.encodedBytesTotal;
    published.workWalked.store(walked);
    if (published.filesDone.fetch_add(1) == 0) {
        published.workAtFirst.store(walked);
        published.firstSeconds.store(std::chrono::duration<double>(SteadyClock::now() - display.start).count());
    }
}

void ProgressLine::FailedDecode(const char* entry, const char* reason)
{
    ProgressDisplay& display = *display_;
    const std::string note = std::string("brindlemox: ") + entry + " did not decode cleanly: " + reason + "\n";
    if (!display.shown) {
        WriteTerminalNote(note);  // a person at a terminal is told even without the line
        return;
    }
    std::string text = std::string(eraseLine) + note;
    {
        // The callback of a signal taken here would wait for the terminal.
        TerminalSignalsHeld held;
        AcquireTerminal();
        if (!ended.load()) {
            WriteToTerminal(text.data(), text.size());
            lineOnScreen.store(false);
        }
        ReleaseTerminal();
    }
    std::lock_guard<std::mutex> lock(display.mutex);
    display.redrawSoon = true;
    display.wake.notify_one();
}

void ProgressLine::End()
{
    ProgressDisplay& display = *display_;
    if (!display.shown)
        return;
    {
        std::lock_guard<std::mutex> lock(display.mutex);
        display.stop = true;
        display.stopWalk = true;
    }
    display.wake.notify_one();
    display.drawer.Join();
    ended = true;
    {
        TerminalSignalsHeld held;
        AcquireTerminal();
        if (lineOnScreen.exchange(false))
            WriteToTerminal(eraseLine, sizeof eraseLine - 1);
        ReleaseTerminal();
    }
    display.shown = false;
}
