#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/DecodeBytes.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/MemoryFiles.h"
#include "lzma/LzmaDecoderCore.h"

namespace {

// One decoder's verdict over the bytes, into memory and to a stream.
struct Verdicts {
    DecodeOutcome inMemory;
    std::vector<uint8_t> memoryText;
    DecodeOutcome streamed;
    std::vector<uint8_t> streamText;
};

Verdicts DecodeWith(const uint8_t* data, size_t size, const DecoderSteps& steps)
{
    Verdicts verdicts;
    static std::vector<uint8_t> memory(fuzzDecodeCapacity);
    verdicts.inMemory = DecodeBytesToMemory(data, size, memory.data(), memory.size(), &steps);
    verdicts.memoryText.assign(memory.begin(), memory.begin() + ptrdiff_t(verdicts.inMemory.deliveredSize));

    CaptureSink sink;
    sink.room = fuzzDecodeCapacity;
    FILE* file = OpenCaptureSink(sink);
    FUZZ_CHECK(file != nullptr);
    verdicts.streamed = DecodeBytes(data, size, file, &steps);
    fclose(file);
    verdicts.streamText = sink.taken;
    return verdicts;
}

bool Same(const DecodeOutcome& a, const DecodeOutcome& b)
{
    return a.result == b.result && a.declaredSize == b.declaredSize && a.deliveredSize == b.deliveredSize;
}

}  // namespace

int FuzzDecoderAgreement(const uint8_t* data, size_t size)
{
    const Verdicts built = DecodeWith(data, size, BuiltDecoderSteps());
    const Verdicts reference = DecodeWith(data, size, ReferenceDecoderSteps());
    // In a build without the newer decoder both are 9.22's.
    const bool newer = strcmp(BuiltDecoderSteps().name, ReferenceDecoderSteps().name) != 0;
    // A coded stream starts with a zero byte. 9.22 skips that byte unread;
    // the newer decoder, like xz, calls any other a data error, before any
    // byte of text.
    constexpr size_t headerSize = 13;
    if (newer && size > headerSize && data[headerSize] != 0 && reference.inMemory.declaredSize != declaredUntouched) {
        FUZZ_CHECK(built.inMemory.result == SZ_ERROR_DATA && built.inMemory.deliveredSize == 0);
        FUZZ_CHECK(built.streamed.result == SZ_ERROR_DATA && built.streamed.deliveredSize == 0);
        return 0;
    }
    // A stream whose range coder does not end at zero (where its declared
    // size is reached, or after its end mark) is damaged to the newer
    // decoder, as to xz; 9.22 takes it as finished. Both deliver the same
    // text before that.
    if (newer && reference.inMemory.result == SZ_OK && built.inMemory.result == SZ_ERROR_DATA) {
        FUZZ_CHECK(built.inMemory.declaredSize == reference.inMemory.declaredSize);
        FUZZ_CHECK(built.memoryText == reference.memoryText);
        FUZZ_CHECK(reference.streamed.result == SZ_OK && reference.streamText == reference.memoryText);
        FUZZ_CHECK(built.streamed.result == SZ_ERROR_DATA && built.streamText == reference.memoryText);
        return 0;
    }
    FUZZ_CHECK(Same(built.inMemory, reference.inMemory));
    FUZZ_CHECK(built.memoryText == reference.memoryText);
    if (!newer || reference.streamed.result != SZ_ERROR_DATA) {
        FUZZ_CHECK(Same(built.streamed, reference.streamed));
        FUZZ_CHECK(built.streamText == reference.streamText);
        return 0;
    }
    // Damage met by a stream decode: 9.22 drops the bytes that the damaged
    // step decoded before the damage; the newer decoder delivers them, as
    // xz does, so the stream ends exactly where the memory decode ends.
    FUZZ_CHECK(built.streamed.declaredSize == reference.streamed.declaredSize);
    FUZZ_CHECK(built.streamText.size() >= reference.streamText.size());
    FUZZ_CHECK(std::equal(reference.streamText.begin(), reference.streamText.end(), built.streamText.begin()));
    if (built.streamed.result == SZ_ERROR_DATA && reference.inMemory.result == SZ_ERROR_DATA)
        FUZZ_CHECK(built.streamText == reference.memoryText);
    else
        FUZZ_CHECK(built.streamed.result == SZ_ERROR_WRITE);
    return 0;
}
