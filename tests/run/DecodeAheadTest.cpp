// The decoders working ahead hand over a file only if the walk would have
// decoded the same: the name must still lead to the file they read,
// unchanged. Anything else is left to the walk.
#include "run/DecodeAhead.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "tests/support/Process.h"

namespace {

namespace fs = std::filesystem;

// The last argument of each DecodeAhead in these tests; the value is the decoder's own buffer
// size, not one picked for the test.
constexpr uint64_t capacity = decodeBufferSize;
// Far more than the texts of one test add up to, about 11 MiB at most, so a test that passes this
// budget is not held back by it.
constexpr uint64_t ampleBudget = 1ull << 30;

// A temporary folder with encoded files and the list that names them. The tests declare it before
// the DecodeAhead, so it is destroyed later and the list's descriptor is still open while the
// workers are being joined.
class AheadFolder {
public:
    // Writes the plain text next to the target and has the program itself encode it, run inside
    // the folder so that bare names are enough. A failed ASSERT leaves only this helper: the test
    // is marked failed but its body goes on.
    void AddLzma(const std::string& name, const std::string& text)
    {
        WriteFileBytes(dir_ / (name + ".plain"), text);
        ProcessResult encoded = RunBrindlemox({"e", name + ".plain", name}, "", dir_.path());
        ASSERT_EQ(encoded.exitStatus, 0) << encoded.out;
    }
    // Opens the list; the descriptor stays open as long as the folder.
    int OpenList(const std::string& text)
    {
        WriteFileBytes(dir_ / "list.lst", text);
        listDescriptor_ = open((dir_ / "list.lst").c_str(), O_RDONLY | O_CLOEXEC);
        return listDescriptor_;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    ~AheadFolder()
    {
        // The descriptor is still -1 when the test opened no list, and there is nothing to close
        // then.
        if (listDescriptor_ >= 0)
            close(listDescriptor_);
    }

private:
    TempDir dir_;
    int listDescriptor_ = -1;
};

// Waits until the workers have decoded given entries.
class DecodedEntries {
public:
    // Called from a worker's after-decode work. The index goes in under the same mutex that
    // WaitFor holds while it looks, so a wake-up cannot slip between its look and its sleep.
    void Note(size_t index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.insert(index);
        changed_.notify_all();
    }
    // Looks before it sleeps, so an entry noted earlier returns at once. There is no time limit:
    // an entry that is never noted keeps the caller here.
    void WaitFor(size_t index)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return done_.count(index) != 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<size_t> done_;
};

// One row of the table below. The change is a plain function pointer, so the lambdas in the rows
// must not capture anything; what they need comes through the path.
struct FileChange {
    const char* name;
    void (*change)(const std::string& path);
    bool handedOver;
};

void PrintTo(const FileChange& row, std::ostream* out)
{
    *out << row.name;
}

class ChangedAfterDecode : public ::testing::TestWithParam<FileChange> {};

TEST_P(ChangedAfterDecode, IsHandedOverOnlyWhileUnchanged)
{
    AheadFolder folder;
    const std::string text = SampleText(5000, 3);
    folder.AddLzma("a.lzma", text);
    const std::string path = folder.Path("a.lzma");
    const std::string entry = path;
    int list = folder.OpenList(entry + "\n");
    DecodedEntries decoded;
    std::string seenText;
    WorkerPool pool(4);
    DecodeAhead ahead(list, uint64_t(entry.size() + 1), 2, ampleBudget, capacity, pool,
                      [&](size_t index, const DecodedFile& file, SearchBehindDecode*) {
                          seenText.assign(reinterpret_cast<const char*>(file.text), file.deliveredSize);
                          decoded.Note(index);
                      });
    ASSERT_GT(ahead.workers(), 0u);
    decoded.WaitFor(0);
    EXPECT_EQ(seenText, text);
    GetParam().change(path);
    const std::optional<DecodedFile> handed = ahead.Take(0, entry.c_str());
    EXPECT_EQ(handed.has_value(), GetParam().handedOver);
    if (handed) {
        EXPECT_EQ(handed->result, SZ_OK);
        EXPECT_EQ(handed->deliveredSize, text.size());
        EXPECT_EQ(handed->text, nullptr) << "the text went with the after-decode work";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedAfterDecode,
    ::testing::Values(FileChange{"Unchanged", [](const std::string&) {}, true},
                      FileChange{"Removed", [](const std::string& path) { fs::remove(path); }, false},
                      FileChange{"Truncated", [](const std::string& path) { fs::resize_file(path, 20); }, false},
                      FileChange{"Replaced",
                                 [](const std::string& path) {
                                     std::string bytes = ReadFileBytes(path);
                                     fs::remove(path);
                                     WriteFileBytes(path, bytes);
                                 },
                                 false},
                      FileChange{"PermissionsChanged",
                                 [](const std::string& path) { fs::permissions(path, fs::perms::owner_read); }, false}),
    [](const ::testing::TestParamInfo<FileChange>& info) { return std::string(info.param.name); });

// A file that no worker could open is the walk's to try: it may have
// appeared since.
TEST(DecodeAheadEntries, MissingFileIsLeftToTheWalk)
{
    AheadFolder folder;
    const std::string entry = folder.Path("late.lzma");
    int list = folder.OpenList(entry + "\n");
    WorkerPool pool(4);
    DecodeAhead ahead(list, uint64_t(entry.size() + 1), 2, ampleBudget, capacity, pool,
                      [](size_t, const DecodedFile&, SearchBehindDecode*) {});
    ASSERT_GT(ahead.workers(), 0u);
    EXPECT_FALSE(ahead.Take(0, entry.c_str()).has_value());
}

// With no budget at all only the file the walk waits for goes ahead, and
// every file still arrives, in order, whole.
TEST(DecodeAheadEntries, EveryFileArrivesWithinAnyBudget)
{
    AheadFolder folder;
    std::string listText;
    for (int i = 0; i < 6; ++i) {
        folder.AddLzma("f" + std::to_string(i) + ".lzma", SampleText(20000 + 7000 * i, i + 1));
        listText += "\n" + folder.Path("f" + std::to_string(i % 6) + ".lzma") + "\r\n";
    }
    listText += folder.Path("f0.lzma") + "\n" + "last line without LF";
    for (uint64_t budget : {uint64_t(0), ampleBudget}) {
        int list = folder.OpenList(listText);
        std::mutex mutex;
        std::map<size_t, std::string> texts;
        WorkerPool pool(4);
        DecodeAhead ahead(list, listText.size(), 4, budget, capacity, pool,
                          [&](size_t index, const DecodedFile& file, SearchBehindDecode*) {
                              std::lock_guard<std::mutex> lock(mutex);
                              texts[index].assign(reinterpret_cast<const char*>(file.text), file.deliveredSize);
                          });
        ASSERT_GT(ahead.workers(), 0u);
        for (size_t index = 0; index < 7; ++index) {
            const int file = int(index % 6);
            const std::string entry = folder.Path("f" + std::to_string(file) + ".lzma");
            const std::optional<DecodedFile> decoded = ahead.Take(index, entry.c_str());
            ASSERT_TRUE(decoded.has_value()) << index << " with budget " << budget;
            EXPECT_EQ(decoded->result, SZ_OK);
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_TRUE(texts[index] == SampleText(20000 + 7000 * file, file + 1)) << index;
        }
    }
}

// Texts without a size in the header grow from a guess; a worker keeps its
// buffer from file to file, for bigger and smaller texts alike.
TEST(DecodeAheadEntries, SizelessTextsGrowInTheWorkersBuffers)
{
    TempDir dir;
    const size_t sizes[] = {3 << 20, 3000, (5 << 20) + 5, 0, 70000, 3 << 20};
    std::string listText;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const std::string name = "s" + std::to_string(i);
        WriteFileBytes(dir / name, SampleText(sizes[i], unsigned(i) + 3));
        ProcessResult xz = RunProcess("/usr/bin/xz", {"--format=lzma", "-0", name}, "", dir.path());
        ASSERT_EQ(xz.exitStatus, 0) << "xz (package xz-utils) is needed: " << xz.err;
        listText += (dir / (name + ".lzma")).string() + "\n";
    }
    WriteFileBytes(dir / "list.lst", listText);
    int list = open((dir / "list.lst").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(list, 0);
    std::mutex mutex;
    std::set<size_t> intact;
    {
        // Two workers for six files: each decodes several into its buffer.
        WorkerPool pool(4);
        DecodeAhead ahead(list, listText.size(), 2, ampleBudget, capacity, pool,
                          [&](size_t index, const DecodedFile& decoded, SearchBehindDecode*) {
                              std::string text(reinterpret_cast<const char*>(decoded.text), decoded.deliveredSize);
                              if (decoded.result == SZ_OK && text == SampleText(sizes[index], unsigned(index) + 3)) {
                                  std::lock_guard<std::mutex> lock(mutex);
                                  intact.insert(index);
                              }
                          });
        ASSERT_GT(ahead.workers(), 0u);
        for (size_t index = 0; index < std::size(sizes); ++index) {
            const std::string entry = (dir / ("s" + std::to_string(index) + ".lzma")).string();
            EXPECT_TRUE(ahead.Take(index, entry.c_str()).has_value()) << index;
        }
    }
    close(list);
    EXPECT_EQ(intact.size(), std::size(sizes));
}

// Giving up with decodes under way ends at once: once entry 0 is decoded the
// others are still decoding or waiting at the bound (the walk's entry and
// never more than twice the workers after it: the walk took none); the
// workers stop there instead of decoding the rest of the list.
TEST(DecodeAheadEntries, AbandonedWhileDecoding)
{
    AheadFolder folder;
    folder.AddLzma("big.lzma", SampleText(300000, 9));
    std::string listText;
    for (int i = 0; i < 20; ++i)
        listText += folder.Path("big.lzma") + "\n";
    int list = folder.OpenList(listText);
    constexpr unsigned workers = 4;
    DecodedEntries decoded;
    std::mutex mutex;
    std::set<size_t> reported;
    {
        WorkerPool pool(4);
        DecodeAhead ahead(list, listText.size(), workers, ampleBudget, capacity, pool,
                          [&](size_t index, const DecodedFile&, SearchBehindDecode*) {
                              {
                                  std::lock_guard<std::mutex> lock(mutex);
                                  reported.insert(index);
                              }
                              decoded.Note(index);
                          });
        ASSERT_GT(ahead.workers(), 0u);
        decoded.WaitFor(0);
    }
    EXPECT_EQ(reported.count(0), 1u);
    for (size_t index : reported)
        EXPECT_LE(index, 2 * workers) << "decoded past the entries the workers may claim";
}

}  // namespace
