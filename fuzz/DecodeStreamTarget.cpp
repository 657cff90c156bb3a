#include "fuzz/DecodeBytes.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/MemoryFiles.h"
#include "lzma/LzmaCoding.h"

int FuzzDecodeStream(const uint8_t* data, size_t size)
{
    // From nothing at all to more than most inputs decode to, in 8 KiB steps.
    CaptureSink sink;
    sink.room = uint64_t(FuzzInput(data, size).ChoiceFromLength(64)) * 8192;
    FILE* file = OpenCaptureSink(sink);
    FUZZ_CHECK(file != nullptr);
    DecodeOutcome outcome = DecodeBytes(data, size, file);
    fclose(file);

    FUZZ_CHECK(outcome.result != SZ_ERROR_OUTPUT_EOF);
    // What the stream took is what the call says it delivered; a medium that
    // refused bytes never passes for a finished decode.
    FUZZ_CHECK(outcome.deliveredSize == sink.taken.size());
    FUZZ_CHECK(sink.refused == (outcome.result == SZ_ERROR_WRITE));
    return 0;
}
