#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "lzma/LzmaCoding.h"
#include "match/LineScanInParts.h"
#include "platform/WorkerPool.h"
#include "run/SearchPhase.h"

// When a text is searched behind its decoder.
struct BehindDecodeSettings {
    // Texts from this size on: the size the header declares, or, where it
    // declares none, the part decoded so far.
    uint64_t leastText = uint64_t(16) << 20;
    // The stretches cut from the decoded part, about this long.
    uint32_t stretch = 1u << 20;
};

// The search of one big text while it is being decoded: on processors lent
// by `pool`, and its threads, the lines already complete are cut at line ends into
// stretches and scanned for the master pattern, and, once some line has
// passed it (or with no master pattern), for the groups. Once the decode has
// ended, the rest is cut and scanned alike and the stretches are combined:
// the result is that of SearchFileAhead over the whole text, counters and
// hits alike.
//
// The text must stay where it is for the whole decode (a buffer whose range
// is reserved once). Nothing runs after the object is gone: its destructor
// stops the scans and waits for them, so the buffer may then serve another
// text.
class SearchBehindDecode {
public:
    // The decode writes its text at `text`; `declaredSize` is what its header
    // declares (all ones: no size). The text is searched for `plan`.
    SearchBehindDecode(const SearchPlan& plan, const uint8_t* text, uint64_t declaredSize, WorkerPool& pool,
                       const BehindDecodeSettings& settings);
    ~SearchBehindDecode();
    SearchBehindDecode(const SearchBehindDecode&) = delete;
    SearchBehindDecode& operator=(const SearchBehindDecode&) = delete;

    // For the decoder (GrowableMemory::progress).
    DecodeProgress* Progress() { return &hook_; }

    // After the decode, which placed n bytes at `text`: SearchFileAhead(text,
    // n, ...) into `held`, with what was scanned behind the decoder. Where
    // nothing was, that search itself.
    bool Finish(const uint8_t* text, uint32_t n, FileSearch& held, const std::function<bool(uint64_t)>& reserve);

    // Stretches cut so far, and scanners started so far (for tests).
    size_t StretchesCut();
    size_t ScannersStarted();

private:
    // One stretch of the text, scanned for the gate and for each group.
    struct Stretch {
        StretchScan gate;
        StretchScan group[patternGroupCount];
    };
    // A scan to run: stretch `index` for group `group`, or the gate (-1).
    struct Task {
        size_t index;
        int group;
    };
    struct Hook : DecodeProgress {
        SearchBehindDecode* self;
    };
    class Scans;

    static void Advanced(DecodeProgress& progress, uint64_t complete);
    void Begin();  // on the decoding thread
    void Scanner(size_t loan);
    // With mutex_ held.
    bool AddScanner();
    void AddScannerIfBehind();
    bool Help(std::unique_lock<std::mutex>& lock);  // cuts more or runs one scan: false when neither is to do
    bool TakeTask(Task& task);
    bool CutMore();
    void AddStretch(uint32_t begin, uint32_t end);
    // Cuts more, or runs one scan, or waits for `news`; with mutex_ held.
    void HelpOrWait(std::unique_lock<std::mutex>& lock, std::condition_variable& news);
    void RunTask(const Task& task, std::unique_lock<std::mutex>& lock);
    void Stop();

    const SearchPlan& plan_;
    const uint8_t* const text_;
    const uint64_t declared_;
    WorkerPool& pool_;
    const BehindDecodeSettings settings_;
    StretchScanner gateScanner_;
    std::vector<StretchScanner> groupScanners_;
    bool gateEntered_ = false;
    bool groupEntered_[patternGroupCount] = {};
    uint32_t margin_ = 2;  // bytes that must follow a cut before it is made

    Hook hook_;
    // Written by the decoding thread, read by the scanners.
    std::atomic<uint64_t> complete_{0};
    // Progress a scanner waits for; the decoding thread wakes it there.
    std::atomic<uint64_t> wakeAt_{~uint64_t(0)};
    // The decoding thread's alone, which also finishes the search.
    bool begun_ = false;
    bool declined_ = false;

    std::atomic<int64_t> keepLeft_;  // hits the stretches may still keep, shared

    std::mutex mutex_;  // guards what follows; a stretch's scans are their scanner's while they run
    std::condition_variable workChanged_;  // for the scanners: stretches cut, groups opened, text decoded
    std::condition_variable doneChanged_;  // for the thread that finishes: a scan done
    std::deque<Stretch> stretches_;  // in text order; a deque, so that adding one moves none
    uint32_t lastCut_ = 0;  // where the last stretch ends
    uint32_t lookedTo_ = 0;  // no cut below it after lastCut_ but the ones taken
    size_t gateNext_ = 0;  // next stretch to scan for the gate
    size_t gateDone_ = 0;
    size_t groupNext_[patternGroupCount] = {};
    size_t groupDone_[patternGroupCount] = {};
    bool groupsOpen_ = false;  // the groups may be scanned: the gate has passed a line, or is absent
    bool ended_ = false;  // the decode ended: every stretch is cut
    uint32_t finalLength_ = 0;  // the text's length, once ended_
    bool cutsRefused_ = false;  // memory refused a stretch: the rest waits for the decode's end
    bool stopping_ = false;
    size_t scannerCount_ = 0;  // the scanners running: each has a processor of its own loan
    bool threadRefused_ = false;  // the pool had no thread for a scanner
    size_t scannersStarted_ = 0;  // all those started, the ones gone included
    std::deque<ProcessorLoan> loans_;  // a deque, so that adding one moves none

    // The decoding thread's, which starts the first scanner and waits for them all in Stop.
    std::optional<TaskGroup> scanners_;
};
