#include "cluster/MergedConsoleLog.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "console/ConsoleLines.h"
#include "console/RunSummary.h"

namespace {

// Logs of runs that failed before their walk can be long only by accident;
// the help screen and the prompts take a few kilobytes.
constexpr size_t longestHead = 1 << 20;

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The first place in text where the walk, or the summary of a walk over
// no entry, begins.
size_t WalkStart(std::string_view text)
{
    size_t first = std::string_view::npos;
    // The summary starts with an empty line.
    static const std::string summaryStart = "\n" + std::string(summaryLines[0].form.before);
    for (std::string_view start : {processingLine.before, cantOpenLine.before, escLine, std::string_view(summaryStart)})
        first = std::min(first, text.find(start));
    return first;
}

// One line of a log at a time, LF included, NUL and every other byte kept.
// The log is read in large pieces and each line is a view into the piece.
class LineReader {
public:
    explicit LineReader(FILE* file) : file_(file), buffer_(pieceSize) {}

    bool Next(std::string_view& line)
    {
        while (true) {
            const char* start = buffer_.data() + begin_;
            const char* lf = static_cast<const char*>(memchr(start, '\n', end_ - begin_));
            if (lf) {
                line = std::string_view(start, size_t(lf - start + 1));
                begin_ += line.size();
                return true;
            }
            if (atEnd_) {
                // A last line without LF.
                line = std::string_view(start, end_ - begin_);
                begin_ = end_;
                return !line.empty();
            }
            // Keep the part line, make room behind it, read on.
            memmove(buffer_.data(), start, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            if (end_ == buffer_.size())
                buffer_.resize(buffer_.size() * 2);
            size_t got = fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
            end_ += got;
            atEnd_ = got == 0;
        }
    }

private:
    static constexpr size_t pieceSize = 1 << 20;
    FILE* file_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;  // the bytes read and not yet handed out
    bool atEnd_ = false;
};

// The help screen and the memory line, up to the ListFile's size line.
bool ReadHead(LineReader& reader, std::string& head, std::string& error)
{
    std::string_view line;
    while (true) {
        if (!reader.Next(line) || head.size() > longestHead) {
            error = "it has no list size line (the run failed before its list)";
            return false;
        }
        if (StartsWith(line, listSizeLine.before))
            return true;
        head += line;
    }
}

// The prompts have no line ends of their own but the first; the walk starts
// right behind the last one, in the same line: `firstWalkLine`.
bool ReadPrompts(LineReader& reader, std::string& prompts, std::string& firstWalkLine, std::string& error)
{
    std::string_view line;
    size_t walkStart;
    while (true) {
        if (!reader.Next(line) || prompts.size() > longestHead) {
            error = "it ends before its walk (no patterns were asked, or the run was cut short)";
            return false;
        }
        prompts += line;
        walkStart = WalkStart(prompts);
        if (walkStart != std::string::npos)
            break;
    }
    firstWalkLine = prompts.substr(walkStart);
    prompts.resize(walkStart);
    if (prompts.empty()) {
        error = "it asked for no pattern (the run failed before the prompts)";
        return false;
    }
    return true;
}

}  // namespace

// The walk of one shard's log, line by line.
class MergedConsoleLog::Shard {
public:
    Shard(MergedConsoleLog& merged, int status, const std::vector<std::string>& shardEntries,
          const std::vector<std::string>& listedEntries)
        : merged_(merged), status_(status), shardEntries_(shardEntries), listedEntries_(listedEntries)
    {}

    // Takes one line with its LF, if it has one.
    bool TakeLine(std::string_view line, std::string& error)
    {
        bool hasLf = EndsWith(line, "\n");
        std::string_view text = hasLf ? line.substr(0, line.size() - 1) : line;
        switch (part_) {
        case Part::walk: return TakeWalkLine(text, hasLf, error);
        case Part::summary:
            if (!hasLf)
                return Fail("its summary is cut short", error);
            if (text == doneLine || text == doneWithErrorsLine) {
                statusLine_ = std::string(line);
                part_ = Part::ended;
                return true;
            }
            if (!merged_.summary_.TakeLine(std::string(text)))
                return Fail("its summary holds an unknown line", error);
            return true;
        case Part::ended: return Fail("it goes on after its status line", error);
        }
        return true;
    }

    // The walk from `firstWalkLine` on, the rest of it from `reader`.
    bool TakeWalk(std::string_view firstWalkLine, LineReader& reader, std::string& error)
    {
        // The summary of a shard without entries starts with a line of its own.
        for (size_t from = 0; from < firstWalkLine.size();) {
            size_t lf = firstWalkLine.find('\n', from);
            size_t end = lf == std::string::npos ? firstWalkLine.size() : lf + 1;
            if (!TakeLine(firstWalkLine.substr(from, end - from), error))
                return false;
            from = end;
        }
        std::string_view line;
        while (reader.Next(line)) {
            if (!TakeLine(line, error))
                return false;
        }
        return true;
    }

    // Checks the log was complete and hands the shard's sums to the merge.
    bool Finish(std::string& error)
    {
        if (status_ != 1 && part_ != Part::ended)
            return Fail("it has no summary and status line", error);
        if (group_ >= 0 && status_ != 1)
            return Fail("a pattern group's scan has no result line", error);
        for (int k = 0; k < patternGroupCount; ++k) {
            merged_.lastShardGroupHits_[k] = shardGroupHits_[k];
            merged_.groupHitTotal_[k] += shardGroupHits_[k];
        }
        merged_.hitsBefore_ += hits_;
        merged_.filesProcessed_ += entry_;
        return true;
    }

    bool stoppedByEsc() const { return stoppedByEsc_; }
    const std::string& statusLine() const { return statusLine_; }

private:
    enum class Part { walk, summary, ended };

    bool Fail(const std::string& what, std::string& error)
    {
        error = what;
        return false;
    }

    void Write(std::string_view bytes) { merged_.Put(bytes); }

    void WriteLine(std::string_view text, bool hasLf)
    {
        Write(text);
        if (hasLf)
            merged_.Put("\n");
    }

    // A line that names the shard's next entry (`name`), written with the
    // entry as the whole ListFile wrote it.
    bool WriteEntryMessage(const LineForm& form, std::string_view name, bool hasLf, std::string& error)
    {
        if (entry_ >= shardEntries_.size() || name != shardEntries_[entry_])
            return Fail("it names an entry out of its list's order: " + std::string(name), error);
        Write(form.before);
        Write(listedEntries_[entry_]);
        WriteLine(form.after, hasLf);
        return true;
    }

    bool TakeWalkLine(std::string_view text, bool hasLf, std::string& error)
    {
        if (group_ >= 0) {
            uint64_t echoed;
            if (std::string_view hit; MatchHitEcho(text, echoed, hit)) {
                ++hits_;
                if (echoed != hits_ % 1000000000)
                    return Fail("its hit numbers do not run on", error);
                if (hits_ == 1)
                    number_.Set(merged_.hitsBefore_ + 1);
                else
                    number_.Increment();
                // The merged number, then the rest as it stands: its blank and the hit.
                Write(number_.text());
                WriteLine(text.substr(number_.text().size()), hasLf);
                return true;
            }
            uint64_t total;
            if (bool caseSensitive; MatchGroupTotal(text, total, caseSensitive)) {
                shardGroupHits_[group_] = int64_t(total);
                Write(GroupTotalText(uint64_t(merged_.groupHitTotal_[group_]) + total, caseSensitive));
                WriteLine("", hasLf);
                group_ = -1;
                return true;
            }
            if (StartsWith(text, groupTotalSensitiveLine.before))
                return Fail("a pattern group's result line is damaged", error);
            return Fail("a pattern group's scan holds a line that is no hit", error);
        }
        if (int k; MatchGroupSearch(text, k)) {
            if (k < 0 || k >= patternGroupCount)
                return Fail("it scans an unknown pattern group", error);
            group_ = k;
            WriteLine(text, hasLf);
            return true;
        }
        std::string_view name;
        if (MatchLine(text, processingLine, name)) {
            if (!WriteEntryMessage(processingLine, name, hasLf, error))
                return false;
            ++entry_;
            return true;
        }
        if (MatchLine(text, cantOpenLine, name))
            return WriteEntryMessage(cantOpenLine, name, hasLf, error);
        if (text == escLine)
            stoppedByEsc_ = true;
        // A shard that ended with status 1 has no summary: its empty line
        // opens the error text the program writes at exit.
        if (text.empty() && status_ != 1) {
            if (!hasLf)
                return Fail("its summary is cut short", error);
            part_ = Part::summary;
            return true;
        }
        WriteLine(text, hasLf);
        return true;
    }

    MergedConsoleLog& merged_;
    int status_;
    const std::vector<std::string>& shardEntries_;
    const std::vector<std::string>& listedEntries_;
    Part part_ = Part::walk;
    size_t entry_ = 0;  // the shard's entries announced so far
    int group_ = -1;  // the group being scanned, between its announcement and result line
    uint64_t hits_ = 0;
    HitEchoNumber number_;  // of the last hit echoed
    int64_t shardGroupHits_[patternGroupCount] = {};
    bool stoppedByEsc_ = false;
    std::string statusLine_;
};

MergedConsoleLog::MergedConsoleLog(FILE* out, uint64_t listSize) : out_(out), listSize_(listSize) {}

bool MergedConsoleLog::TakeShard(FILE* log, int status, const std::vector<std::string>& shardEntries,
                                 const std::vector<std::string>& listedEntries, std::string& error)
{
    LineReader reader(log);
    std::string head, prompts, firstWalkLine;
    if (!ReadHead(reader, head, error) || !ReadPrompts(reader, prompts, firstWalkLine, error) ||
        !TakeHeadAndPrompts(head, prompts, error))
        return false;

    Shard shard(*this, status, shardEntries, listedEntries);
    if (!shard.TakeWalk(firstWalkLine, reader, error))
        return false;
    if (ferror(log)) {
        error = "its console log can't be read";
        return false;
    }
    if (!shard.Finish(error))
        return false;

    if (status == 1) {
        exitStatus_ = 1;
        ended_ = true;
        return true;
    }
    // One failed decode anywhere makes the run's status line that of status 13.
    if (exitStatus_ != 13)
        statusLine_ = shard.statusLine();
    if (status == 13)
        exitStatus_ = 13;
    if (shard.stoppedByEsc())
        ended_ = true;
    return true;
}

// Written once, from the first shard; every other shard's must be the same.
bool MergedConsoleLog::TakeHeadAndPrompts(const std::string& head, const std::string& prompts, std::string& error)
{
    if (!headWritten_) {
        head_ = head;
        prompts_ = prompts;
        Put(head);
        Put(ListSizeText(listSize_) + "\n");
        Put(prompts);
        headWritten_ = true;
    } else if (head != head_ || prompts != prompts_) {
        error = "its help screen or prompts differ from the first shard's (other answers or another program?)";
        return false;
    }
    return true;
}

void MergedConsoleLog::Put(std::string_view bytes)
{
    pending_.append(bytes);
    if (pending_.size() >= pendingLimit)
        Flush();
}

void MergedConsoleLog::Flush()
{
    fwrite(pending_.data(), 1, pending_.size(), out_);
    pending_.clear();
}

int MergedConsoleLog::Finish()
{
    Flush();
    if (exitStatus_ == 1)
        return 1;
    PrintRunSummary(out_, summary_.totals());
    Put(statusLine_);
    Flush();
    return exitStatus_;
}
