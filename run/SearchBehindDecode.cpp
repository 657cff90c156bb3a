#include "run/SearchBehindDecode.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint64_t noSizeGiven = ~uint64_t(0);

// Hits the stretches of one text keep for their combination, 8 bytes each
// (32 MiB); stretches past it keep none and are scanned again when combined.
constexpr int64_t keptHitsAllowance = int64_t(4) << 20;

// A rest shorter than this, once the decode has ended, is not worth a
// thread of its own.
constexpr uint32_t leastRestPart = 256u << 10;

// The most scanners one text takes.
constexpr size_t mostScanners = 1024;

void IgnoreHit(void*, const uint8_t*, uint32_t) {}

}  // namespace

// The whole text's scans, combined from its stretches once each is scanned;
// the finishing thread scans along while it waits.
class SearchBehindDecode::Scans {
public:
    Scans(SearchBehindDecode& behind, uint32_t n) : behind_(behind), n_(n) {}

    TextScans AsTextScans() { return TextScans{Gate, Group, this}; }

private:
    static uint32_t Gate(void* context, ScanCounts& counters)
    {
        SearchBehindDecode& behind = static_cast<Scans*>(context)->behind_;
        const uint32_t n = static_cast<Scans*>(context)->n_;
        std::unique_lock<std::mutex> lock(behind.mutex_);
        while (behind.gateDone_ < behind.stretches_.size())
            behind.HelpOrWait(lock, behind.doneChanged_);
        // Read unlocked from here: Finish has set ended_, so no stretch is
        // added any more (and a deque moves none), and with every gate scan
        // done no scanner touches a stretch's gate.
        lock.unlock();
        const HitSink none{IgnoreHit, nullptr};
        uint32_t answer = 0;
        for (const Stretch& stretch : behind.stretches_)
            answer += behind.gateScanner_.Combine(behind.text_, n, stretch.gate, none, counters);
        return answer;
    }

    static uint32_t Group(void* context, int k, const HitSink& sink, ScanCounts& counters)
    {
        SearchBehindDecode& behind = static_cast<Scans*>(context)->behind_;
        const uint32_t n = static_cast<Scans*>(context)->n_;
        std::unique_lock<std::mutex> lock(behind.mutex_);
        // A gate stretch that memory failed may have hidden the line that
        // opens it: the whole gate's answer is what opens the groups.
        if (!behind.groupsOpen_) {
            behind.groupsOpen_ = true;
            behind.workChanged_.notify_all();
        }
        while (behind.groupDone_[k] < behind.stretches_.size())
            behind.HelpOrWait(lock, behind.doneChanged_);
        // Unlocked, as in Gate: with group k's scans all done, no scanner
        // touches any stretch's part for it.
        lock.unlock();
        const StretchScanner& scanner = behind.groupScanners_[size_t(k)];
        scanner.CountWholeTextPasses(counters);
        uint32_t answer = 0;
        for (const Stretch& stretch : behind.stretches_)
            answer += scanner.Combine(behind.text_, n, stretch.group[k], sink, counters);
        return answer;
    }

    SearchBehindDecode& behind_;
    const uint32_t n_;
};

SearchBehindDecode::SearchBehindDecode(const SearchPlan& plan, const uint8_t* text, uint64_t declaredSize,
                                       WorkerPool& pool, const BehindDecodeSettings& settings)
    : plan_(plan),
      text_(text),
      declared_(declaredSize),
      pool_(pool),
      settings_(settings),
      gateScanner_(plan.GateScanner()),
      keepLeft_(keptHitsAllowance)
{
    hook_.advanced = Advanced;
    hook_.self = this;
    gateEntered_ = plan.GateEntered();
    groupsOpen_ = !gateEntered_;
    bool anyGroup = false;
    for (int k = 0; k < patternGroupCount; ++k) {
        groupScanners_.push_back(plan.GroupScanner(k));
        groupEntered_[k] = plan.GroupEntered(k);
        if (groupEntered_[k]) {
            anyGroup = true;
            margin_ = std::max(margin_, groupScanners_.back().ReachPastEnd() + 2);
        }
    }
    declined_ = !gateEntered_ && !anyGroup;  // nothing to search for
}

SearchBehindDecode::~SearchBehindDecode()
{
    Stop();
}

void SearchBehindDecode::Advanced(DecodeProgress& progress, uint64_t complete)
{
    SearchBehindDecode& self = *static_cast<Hook&>(progress).self;
    if (!self.begun_) {
        if (self.declined_)
            return;
        const bool sizeGiven = self.declared_ != noSizeGiven;
        if ((sizeGiven ? self.declared_ : complete) < self.settings_.leastText) {
            self.declined_ = sizeGiven;  // a text of no given size may still grow into one
            return;
        }
        self.Begin();
        if (!self.begun_)
            return;
    }
    // Sequentially consistent, as the scanner's store of wakeAt_ and load of
    // complete_: one of the two sees the other, so no wake is missed.
    self.complete_.store(complete);
    if (complete >= self.wakeAt_.load()) {
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.wakeAt_.store(noSizeGiven);
        self.workChanged_.notify_one();  // one scanner cuts; its stretch wakes the others
    }
}

// One scanner on a processor lent by the pool to begin with, more only as
// the scans fall behind the decoder (AddScannerIfBehind). With no processor
// idle, it is asked again as the decode goes on (other texts' scanners give
// theirs back once they have caught up); with no thread to be had, nothing
// is scanned behind the decoder.
void SearchBehindDecode::Begin()
{
    if (!scanners_)
        scanners_.emplace(pool_);
    std::lock_guard<std::mutex> lock(mutex_);  // the first scanner may add others at once
    begun_ = AddScanner();
    declined_ = !begun_ && threadRefused_;
}

// A processor more and a scanner on it; false when the pool lends none or
// has no thread for it. With mutex_ held.
bool SearchBehindDecode::AddScanner()
{
    const size_t index = loans_.size();
    ProcessorLoan& loan = loans_.emplace_back(pool_, 1);
    if (loan.count() == 1) {
        if (scanners_->Start([this, index] { Scanner(index); })) {
            ++scannerCount_;
            ++scannersStarted_;
            return true;
        }
        threadRefused_ = true;
    }
    loans_.pop_back();
    return false;
}

// A scan is fast enough for most pattern sets to keep up with the decoder
// on one processor; where the stretches cut wait for more than two of each
// scanner's scans, one more is wanted, as far as the pool has idle
// processors, until the scans have caught up (Scanner). (8 texts of 41 MB
// with bench/search_run.py's heavy set on 15 processors: a scanner for each
// of 7 texts, 0.21 s; as many scanners as a text has stretches, 7 for the
// first text and none for the others, 0.26 s; the decode alone 0.20 s.)
// With mutex_ held.
void SearchBehindDecode::AddScannerIfBehind()
{
    if (ended_ || stopping_ || scannerCount_ >= mostScanners)
        return;
    size_t waiting = gateEntered_ ? stretches_.size() - gateNext_ : 0;
    size_t scansPerStretch = gateEntered_ ? 1 : 0;
    for (int k = 0; k < patternGroupCount; ++k) {
        if (!groupEntered_[k])
            continue;
        ++scansPerStretch;
        if (groupsOpen_)
            waiting += stretches_.size() - groupNext_[k];
    }
    if (waiting > 2 * scansPerStretch * scannerCount_)
        AddScanner();
}

// The scanner on the processor of loans_[loan]. One added to catch up
// (all but the first) leaves once there is nothing to do, its processor
// back to the pool for the other texts' scans.
void SearchBehindDecode::Scanner(size_t loan)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (Help(lock))
            continue;
        if (loan > 0) {
            loans_[loan].GiveBack(1);
            --scannerCount_;
            return;
        }
        workChanged_.wait(lock);
    }
}

// Cuts more or runs one scan; false when there is neither to do. With
// mutex_ held. Cutting first: it is quick, and gives the other scanners
// their work.
bool SearchBehindDecode::Help(std::unique_lock<std::mutex>& lock)
{
    if (!ended_ && CutMore())
        return true;
    Task task;
    if (!TakeTask(task))
        return false;
    RunTask(task, lock);
    return true;
}

void SearchBehindDecode::HelpOrWait(std::unique_lock<std::mutex>& lock, std::condition_variable& news)
{
    if (!Help(lock))
        news.wait(lock);
}

// The gate's scans first, in text order; the groups' once they are open,
// the earliest stretch first.
bool SearchBehindDecode::TakeTask(Task& task)
{
    if (gateEntered_ && gateNext_ < stretches_.size()) {
        task = {gateNext_++, -1};
        return true;
    }
    if (!groupsOpen_)
        return false;
    int best = -1;
    for (int k = 0; k < patternGroupCount; ++k) {
        if (groupEntered_[k] && groupNext_[k] < stretches_.size() && (best < 0 || groupNext_[k] < groupNext_[best]))
            best = k;
    }
    if (best < 0)
        return false;
    task = {groupNext_[best]++, best};
    return true;
}

void SearchBehindDecode::RunTask(const Task& task, std::unique_lock<std::mutex>& lock)
{
    Stretch& stretch = stretches_[task.index];
    StretchScan& scan = task.group < 0 ? stretch.gate : stretch.group[task.group];
    const StretchScanner& scanner = task.group < 0 ? gateScanner_ : groupScanners_[size_t(task.group)];
    // Enough text follows every stretch cut before the decode ended.
    const uint32_t available = ended_ ? finalLength_ : uint32_t(complete_.load());
    lock.unlock();
    scanner.Scan(text_, available, scan);
    lock.lock();
    if (task.group < 0) {
        ++gateDone_;
        if (scan.answer != 0 && !groupsOpen_) {
            groupsOpen_ = true;
            workChanged_.notify_all();
        }
    } else {
        ++groupDone_[task.group];
    }
    doneChanged_.notify_one();
    AddScannerIfBehind();
}

// Cuts stretches from the text complete so far, each about settings_.stretch
// long and followed by margin_ bytes (the cut rules then hold whatever comes
// after, and the statistics passes find the bytes they read past a stretch);
// when none can be cut, asks the decoder to wake the scanners once more text
// is there. true when something changed.
bool SearchBehindDecode::CutMore()
{
    if (cutsRefused_)
        return false;
    const uint64_t complete = complete_.load();
    uint64_t needed;
    bool cut = false;
    try {
        for (;;) {
            const uint64_t target = uint64_t(lastCut_) + settings_.stretch;
            if (complete < target + margin_) {
                needed = target + margin_;
                break;
            }
            const auto limit = uint32_t(complete - margin_);
            const uint32_t at = NextCutAtLineEnd(text_, std::max(uint32_t(target), lookedTo_), limit);
            if (at == 0) {
                lookedTo_ = limit;
                needed = complete + std::max<uint32_t>(settings_.stretch / 8, 1);
                break;
            }
            AddStretch(lastCut_, at);
            cut = true;
        }
    } catch (const std::bad_alloc&) {
        cutsRefused_ = true;  // the rest is cut once the decode has ended
        return cut;
    }
    if (cut)
        return true;
    wakeAt_.store(needed);
    return complete_.load() >= needed;
}

void SearchBehindDecode::AddStretch(uint32_t begin, uint32_t end)
{
    Stretch& stretch = stretches_.emplace_back();
    stretch.gate.begin = begin;
    stretch.gate.end = end;
    for (StretchScan& scan : stretch.group) {
        scan.begin = begin;
        scan.end = end;
        scan.sharedKeep = &keepLeft_;
    }
    lastCut_ = end;
    lookedTo_ = end;
    // Its gate's scan, and its groups' once they are open.
    if (groupsOpen_)
        workChanged_.notify_all();
    else
        workChanged_.notify_one();
}

bool SearchBehindDecode::Finish(const uint8_t* text, uint32_t n, FileSearch& held,
                                const std::function<bool(uint64_t)>& reserve)
{
    bool scanned = false;
    if (begun_ && text == text_) {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        finalLength_ = n;
        scanned = !stretches_.empty();
    }
    if (!scanned) {
        // Nothing was cut behind the decoder: the search as it is without.
        Stop();
        return SearchFileAhead(plan_, text, n, pool_, held, reserve);
    }
    {
        // The rest, cut for the scanners and this thread.
        std::lock_guard<std::mutex> lock(mutex_);
        const uint32_t rest = n - lastCut_;
        const auto parts = unsigned(std::clamp<uint64_t>(rest / leastRestPart, 1, scannerCount_ + 1));
        const std::vector<uint32_t> cuts = CutAtLineEnds(text_ + lastCut_, rest, parts);
        const uint32_t base = lastCut_;
        for (size_t k = 0; k + 1 < cuts.size(); ++k)
            AddStretch(base + cuts[k], base + cuts[k + 1]);
    }
    Scans scans(*this, n);
    return SearchFileAhead(plan_, scans.AsTextScans(), held, reserve);
}

size_t SearchBehindDecode::StretchesCut()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stretches_.size();
}

size_t SearchBehindDecode::ScannersStarted()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return scannersStarted_;
}

void SearchBehindDecode::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workChanged_.notify_all();
    doneChanged_.notify_all();
    scanners_.reset();  // waits for them
    scannerCount_ = 0;
    loans_.clear();
}
