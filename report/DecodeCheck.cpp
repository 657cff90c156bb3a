#include "report/DecodeCheck.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/MachineLimits.h"
#include "run/ListedFileDecode.h"

namespace {

// A buffer of the run's own size; pages that no decode reaches cost nothing.
constexpr uint64_t checkBufferSize = decodeBufferSize;

struct FreeBuffer {
    void operator()(uint8_t* buffer) const { free(buffer); }
};

DecodeCheck CheckOne(const std::string& path, uint8_t* buffer)
{
    DecodeCheck check;
    ListedFileInput input;
    DecodedFile decoded;
    int32_t t0;
    const auto started = std::chrono::steady_clock::now();
    if (OpenListedFile(path.c_str(), input, decoded, t0)) {
        uint64_t declaredSize = 0;
        decoded.result = DecodeFileToMemory(input.stream, buffer, checkBufferSize, declaredSize, decoded.deliveredSize);
        CloseListedFile(input, decoded, t0);
    }
    check.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    check.checked = true;
    check.opened = decoded.opened;
    check.result = decoded.result;
    check.decodedBytes = decoded.deliveredSize;
    return check;
}

// Checks one wanted path into its buffer and hands its text on.
void CheckWanted(size_t i, const std::vector<std::string>& paths, const std::vector<bool>& wanted,
                 const DecodedText& decoded, uint8_t* buffer, std::vector<DecodeCheck>& checks)
{
    if (!wanted[i])
        return;
    checks[i] = CheckOne(paths[i], buffer);
    if (checks[i].opened)
        decoded(i, std::string_view(reinterpret_cast<const char*>(buffer), size_t(checks[i].decodedBytes)));
}

unsigned CheckThreads(unsigned processors, size_t files)
{
    // Each thread may fill its whole buffer; half of what the process may
    // still take is theirs.
    uint64_t byMemory = std::max<uint64_t>(1, AvailableMemory() / 2 / checkBufferSize);
    return unsigned(std::max<uint64_t>(1, std::min<uint64_t>({processors, byMemory, files})));
}

}  // namespace

std::vector<DecodeCheck> CheckListedFiles(const std::vector<std::string>& paths, const std::vector<bool>& wanted,
                                          const DecodedText& decoded, WorkerPool& pool,
                                          const std::function<void(size_t, uint64_t)>& progress)
{
    std::vector<DecodeCheck> checks(paths.size());
    // Written by the workers, read by the calling thread for the progress.
    std::atomic<size_t> next{0}, done{0};
    std::atomic<uint64_t> decodedBytes{0};
    auto work = [&] {
        const ProcessorInUse working(pool);
        std::unique_ptr<uint8_t, FreeBuffer> buffer(static_cast<uint8_t*>(malloc(checkBufferSize)));
        if (!buffer)
            return;
        // Each index is taken by one thread only, so checks[i] has one writer.
        for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
            CheckWanted(i, paths, wanted, decoded, buffer.get(), checks);
            decodedBytes += checks[i].decodedBytes;
            ++done;
        }
    };
    {
        TaskGroup workers(pool);
        const unsigned threads =
            CheckThreads(pool.processors(), size_t(std::count(wanted.begin(), wanted.end(), true)));
        for (unsigned t = 0; t < threads && workers.Start(work); ++t) {
        }
        while (!workers.WaitFor(std::chrono::milliseconds(250)))
            progress(done, decodedBytes);
        workers.Wait();  // what a check threw (no memory for a hit's place) ends the report here
    }
    // Without a thread or a buffer, what is left is checked here, one by one.
    if (next < paths.size()) {
        std::unique_ptr<uint8_t, FreeBuffer> buffer(static_cast<uint8_t*>(malloc(checkBufferSize)));
        for (size_t i = 0; buffer && i < paths.size(); ++i) {
            if (!checks[i].checked)
                CheckWanted(i, paths, wanted, decoded, buffer.get(), checks);
        }
    }
    progress(paths.size(), decodedBytes);
    return checks;
}
