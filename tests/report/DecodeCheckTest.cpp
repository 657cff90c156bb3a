// The decode check on the pool's threads: every wanted file checked once,
// whatever threads the system refuses, and what a check throws reaching the
// caller once every worker has ended.
#include "report/DecodeCheck.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/Process.h"

namespace {

// Each test gets a directory of its own with six files, f0 to f5, which the program itself
// compresses. texts_[i] and paths_[i] belong to the same file, and the tests' wanted flags use the
// same index.
class DecodeCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 6; ++i) {
            const std::string name = "f" + std::to_string(i);
            // Every text differs in number and length, so a result stored under the wrong index
            // shows: f0 ends in an empty line, f5 in 500 x's.
            texts_.push_back("file " + std::to_string(i) + " line\n" + std::string(size_t(100 * i), 'x') + "\n");
            WriteFileBytes(dir_ / name, texts_.back());
            // A failed assertion here ends SetUp, and gtest then skips the test's body, so no test
            // runs on a partial set of files.
            ASSERT_EQ(RunBrindlemox({"e", name, name + ".lzma"}, "", dir_.path()).exitStatus, 0);
            paths_.push_back((dir_ / (name + ".lzma")).string());
        }
    }

    TempDir dir_;
    std::vector<std::string> texts_;
    std::vector<std::string> paths_;
};

TEST_F(DecodeCheckTest, EveryWantedFileIsCheckedOnceWhateverThreadsAreRefused)
{
    const std::vector<bool> wanted = {true, false, true, true, false, true};
    // The hook throws once the started count reaches the limit: with 1 the first thread passes and
    // the next is refused, with 0 none starts, and the results must still be the same.
    for (size_t threadsAllowed : {size_t(100), size_t(1), size_t(0)}) {
        WorkerPool pool(4, [threadsAllowed](size_t started) {
            if (started >= threadsAllowed)
                throw std::system_error(EAGAIN, std::generic_category(), "thread");
        });
        std::mutex mutex;
        std::vector<std::string> seen(paths_.size());
        std::vector<int> times(paths_.size(), 0);
        const std::vector<DecodeCheck> checks = CheckListedFiles(
            paths_, wanted,
            [&](size_t i, std::string_view text) {
                // The callback can run on several threads at once, and they share both vectors.
                // Counting calls, not just keeping the text, shows a file checked twice.
                std::lock_guard<std::mutex> lock(mutex);
                seen[i] = text;
                ++times[i];
            },
            pool, [](size_t, uint64_t) {});
        ASSERT_EQ(checks.size(), paths_.size());
        for (size_t i = 0; i < paths_.size(); ++i) {
            EXPECT_EQ(checks[i].checked, wanted[i]) << i << ", threads " << threadsAllowed;
            EXPECT_EQ(times[i], wanted[i] ? 1 : 0) << i << ", threads " << threadsAllowed;
            if (wanted[i]) {
                EXPECT_EQ(checks[i].result, 0) << i;
                EXPECT_EQ(seen[i], texts_[i]) << i;
            }
        }
        EXPECT_EQ(pool.TasksUnderWay(), 0u);
        EXPECT_EQ(pool.Busy(), 0u);
    }
}

TEST_F(DecodeCheckTest, WhatACheckThrowsReachesTheCallerAfterTheWorkers)
{
    WorkerPool pool(4);
    const std::vector<bool> wanted(paths_.size(), true);
    EXPECT_THROW(CheckListedFiles(
                     paths_, wanted,
                     [](size_t i, std::string_view) {
                         if (i == 2)
                             throw std::bad_alloc();
                     },
                     pool, [](size_t, uint64_t) {}),
                 std::bad_alloc);
    // Read straight after the throw, with no wait in between: both counts are zero only if the
    // workers ended before the exception came out.
    EXPECT_EQ(pool.TasksUnderWay(), 0u);
    EXPECT_EQ(pool.Busy(), 0u);
}

}  // namespace
