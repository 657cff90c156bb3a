// The workers ahead hand over a file only if the walk would have decoded the
// same: the name must still lead to the file they read, unchanged. Anything
// else is left to the walk. Their decoded texts are seen through the seam
// called between a file's decode and its search.
#include "run/FilesAhead.h"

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

constexpr uint64_t capacity = decodeBufferSize;
constexpr uint64_t ampleBudget = 1ull << 30;

// Nothing to search for: what is tested here is the decode.
const SearchPlan& NoPatterns()
{
    static const SearchPlan plan(PatternSetRecord{}, SearchAlgorithmId::HorspoolBoyerMoore);
    return plan;
}

// The workers ahead over the list, with `seen` called once each file is decoded.
std::unique_ptr<FilesAhead> Ahead(int list, uint64_t listSize, unsigned workers, uint64_t budget, WorkerPool& pool,
                                  FilesAhead::DecodedSeen seen)
{
    return std::make_unique<FilesAhead>(NoPatterns(), list, listSize, workers, budget, capacity, pool,
                                        searchAheadBudget, std::chrono::nanoseconds(0), BehindDecodeSettings{},
                                        std::move(seen));
}

class AheadFolder {
public:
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
    void Note(size_t index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.insert(index);
        changed_.notify_all();
    }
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
    const auto ahead =
        Ahead(list, uint64_t(entry.size() + 1), 2, ampleBudget, pool, [&](size_t index, const DecodedFile& file) {
            seenText.assign(reinterpret_cast<const char*>(file.text), file.deliveredSize);
            decoded.Note(index);
        });
    ASSERT_GT(ahead->workers(), 0u);
    decoded.WaitFor(0);
    EXPECT_EQ(seenText, text);
    GetParam().change(path);
    const std::unique_ptr<FileAhead> handed = ahead->Take(0, entry.c_str());
    EXPECT_EQ(handed != nullptr, GetParam().handedOver);
    if (handed) {
        EXPECT_EQ(handed->decoded.result, SZ_OK);
        EXPECT_EQ(handed->decoded.deliveredSize, text.size());
        EXPECT_EQ(handed->decoded.text, nullptr) << "the text went with its search";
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
TEST(FilesAheadEntries, MissingFileIsLeftToTheWalk)
{
    AheadFolder folder;
    const std::string entry = folder.Path("late.lzma");
    int list = folder.OpenList(entry + "\n");
    WorkerPool pool(4);
    bool seen = false;
    const auto ahead =
        Ahead(list, uint64_t(entry.size() + 1), 2, ampleBudget, pool, [&](size_t, const DecodedFile&) { seen = true; });
    ASSERT_GT(ahead->workers(), 0u);
    EXPECT_EQ(ahead->Take(0, entry.c_str()), nullptr);
    EXPECT_FALSE(seen) << "nothing decoded";
}

// With no budget at all only the file the walk waits for goes ahead, and
// every file still arrives, in order, whole.
TEST(FilesAheadEntries, EveryFileArrivesWithinAnyBudget)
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
        const auto ahead = Ahead(list, listText.size(), 4, budget, pool, [&](size_t index, const DecodedFile& file) {
            std::lock_guard<std::mutex> lock(mutex);
            texts[index].assign(reinterpret_cast<const char*>(file.text), file.deliveredSize);
        });
        ASSERT_GT(ahead->workers(), 0u);
        for (size_t index = 0; index < 7; ++index) {
            const int file = int(index % 6);
            const std::string entry = folder.Path("f" + std::to_string(file) + ".lzma");
            const std::unique_ptr<FileAhead> taken = ahead->Take(index, entry.c_str());
            ASSERT_NE(taken, nullptr) << index << " with budget " << budget;
            EXPECT_EQ(taken->decoded.result, SZ_OK);
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_TRUE(texts[index] == SampleText(20000 + 7000 * file, file + 1)) << index;
        }
    }
}

// Texts without a size in the header grow from a guess; a worker keeps its
// buffer from file to file, for bigger and smaller texts alike.
TEST(FilesAheadEntries, SizelessTextsGrowInTheWorkersBuffers)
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
        const auto ahead =
            Ahead(list, listText.size(), 2, ampleBudget, pool, [&](size_t index, const DecodedFile& decoded) {
                std::string text(reinterpret_cast<const char*>(decoded.text), decoded.deliveredSize);
                if (decoded.result == SZ_OK && text == SampleText(sizes[index], unsigned(index) + 3)) {
                    std::lock_guard<std::mutex> lock(mutex);
                    intact.insert(index);
                }
            });
        ASSERT_GT(ahead->workers(), 0u);
        for (size_t index = 0; index < std::size(sizes); ++index) {
            const std::string entry = (dir / ("s" + std::to_string(index) + ".lzma")).string();
            EXPECT_NE(ahead->Take(index, entry.c_str()), nullptr) << index;
        }
    }
    close(list);
    EXPECT_EQ(intact.size(), std::size(sizes));
}

// Giving up with decodes under way ends at once: once entry 0 is decoded the
// others are still decoding or waiting at the bound (the walk's entry and
// never more than twice the workers after it: the walk took none); the
// workers stop there instead of decoding the rest of the list.
TEST(FilesAheadEntries, AbandonedWhileDecoding)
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
        const auto ahead =
            Ahead(list, listText.size(), workers, ampleBudget, pool, [&](size_t index, const DecodedFile&) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    reported.insert(index);
                }
                decoded.Note(index);
            });
        ASSERT_GT(ahead->workers(), 0u);
        decoded.WaitFor(0);
    }
    EXPECT_EQ(reported.count(0), 1u);
    for (size_t index : reported)
        EXPECT_LE(index, 2 * workers) << "decoded past the entries the workers may claim";
}

}  // namespace
