#include "lzma/LzmaCoding.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <LzmaEnc.h>
}

namespace {

void* AllocateBlock(void*, size_t size)
{
    return size == 0 ? nullptr : malloc(size);
}

void FreeBlock(void*, void* block)
{
    free(block);
}

constexpr unsigned headerSize = containerHeaderSize;
constexpr unsigned propertiesSize = 5;
static_assert(containerHeaderSize == propertiesSize + 8);
constexpr size_t stepSize = 1 << 16;
constexpr uint64_t noSizeGiven = ~uint64_t(0);

// DecodedToMemorySoFar's count: of the process, added to by every decoder.
std::atomic<uint64_t> decodedToMemoryTotal{0};

// A decode's work memory, or none when the heap has none to give: a refusal
// is the result SZ_ERROR_MEM, never an exception (decoders also run on
// threads of their own, where one would end the program).
template <typename Item>
std::unique_ptr<Item[]> WorkBuffer(size_t count)
{
    return std::unique_ptr<Item[]>(new (std::nothrow) Item[count]);
}

// The allocator a coding call was handed, or the heap's.
struct CallAllocator {
    explicit CallAllocator(ISzAlloc* given) : heap(HeapCoderAllocator()), use(given ? given : &heap) {}
    ISzAlloc heap;
    ISzAlloc* use;
};

void* AllocateFor(void* context, size_t size)
{
    auto* allocator = static_cast<ISzAlloc*>(context);
    return allocator->Alloc(allocator, size);
}

void FreeFor(void* context, void* block)
{
    auto* allocator = static_cast<ISzAlloc*>(context);
    allocator->Free(allocator, block);
}

// A decoder of the given steps in its record, and the allocator its tables
// (and its own dictionary, if any) come from and go back to.
struct Decoder {
    Decoder(const DecoderSteps* given, ISzAlloc* allocator)
        : steps(given ? *given : BuiltDecoderSteps()), alloc(allocator), bridge{AllocateFor, FreeFor, alloc.use}
    {
        steps.construct(record);
    }
    size_t Position() const { return steps.position(record); }

    const DecoderSteps& steps;
    CallAllocator alloc;
    DecoderAllocator bridge;
    DecoderRecord record;
};

// Decodes the stream to the output stream in steps of 64 KiB through the
// coder's own dictionary; each step's bytes are written as they come.
SRes DecodeBodyToStream(Decoder& decoder, OutputFileStream& output, InputFileStream& input, uint64_t declared,
                        uint64_t& delivered)
{
    const bool sizeKnown = declared != noSizeGiven;
    uint64_t remaining = declared;
    std::unique_ptr<Byte[]> inBuffer = WorkBuffer<Byte>(stepSize);
    std::unique_ptr<Byte[]> outBuffer = WorkBuffer<Byte>(stepSize);
    if (!inBuffer || !outBuffer)
        return SZ_ERROR_MEM;
    size_t readPos = 0, fill = 0;
    decoder.steps.init(decoder.record);
    for (;;) {
        if (readPos == fill) {
            fill = stepSize;
            SRes readResult = input.stream.Read(&input, inBuffer.get(), &fill);
            readPos = 0;
            if (readResult != SZ_OK)
                return readResult;
        }
        size_t outLimit = stepSize;
        bool finishAtEnd = false;
        if (sizeKnown && remaining < stepSize) {
            outLimit = size_t(remaining);
            finishAtEnd = true;
        }
        size_t consumed = fill - readPos;
        size_t produced = outLimit;
        bool finishedWithMark;
        SRes result = decoder.steps.decodeToBuffer(decoder.record, outBuffer.get(), produced, inBuffer.get() + readPos,
                                                   consumed, finishAtEnd, finishedWithMark);
        readPos += consumed;
        remaining -= produced;
        size_t written = output.stream.Write(&output, outBuffer.get(), produced);
        delivered += written;
        if (written != produced)
            return SZ_ERROR_WRITE;
        if (result != SZ_OK)
            return result;
        if (sizeKnown && remaining == 0)
            return SZ_OK;
        if (consumed == 0 && produced == 0)
            return (sizeKnown || !finishedWithMark) ? SZ_ERROR_DATA : SZ_OK;
    }
}

// Input for the memory decode: the file read 64 KiB at a time.
struct InputWindow {
    InputFileStream& input;
    std::unique_ptr<Byte[]> bytes = WorkBuffer<Byte>(stepSize);
    size_t readPos = 0, fill = 0;

    // Refills when all is consumed; a nonzero read result is returned.
    SRes Refill()
    {
        if (readPos != fill)
            return SZ_OK;
        fill = stepSize;
        readPos = 0;
        return input.stream.Read(&input, bytes.get(), &fill);
    }
};

// At the capacity with a stream of no given size: the stream may end there
// with its end marker; anything else would have to go past the capacity.
SRes EndAtCapacity(Decoder& decoder, InputWindow& window)
{
    for (;;) {
        SRes readResult = window.Refill();
        if (readResult != SZ_OK)
            return readResult;
        size_t consumed = window.fill - window.readPos;
        bool finishedWithMark;
        SRes result = decoder.steps.decodeToDictionary(
            decoder.record, decoder.Position(), window.bytes.get() + window.readPos, consumed, true, finishedWithMark);
        window.readPos += consumed;
        if (result == SZ_OK && finishedWithMark)
            return SZ_OK;
        if (result != SZ_OK || consumed == 0)
            return SZ_ERROR_OUTPUT_EOF;
    }
}

// The decoder as it stood before a step: its record and its probability
// tables, which are all a step changes besides the text it writes.
struct DecoderBackup {
    DecoderRecord record;
    size_t count = 0;
    std::unique_ptr<uint16_t[]> tables;

    explicit DecoderBackup(const Decoder& decoder)
    {
        decoder.steps.tables(decoder.record, count);
        tables = WorkBuffer<uint16_t>(count);
    }
    void Save(const Decoder& decoder)
    {
        record = decoder.record;
        memcpy(tables.get(), decoder.steps.tables(decoder.record, count), count * sizeof(uint16_t));
    }
    // The tables stay where they are: the record saved points at them.
    void Restore(Decoder& decoder) const
    {
        decoder.record = record;
        size_t same;
        memcpy(decoder.steps.tables(decoder.record, same), tables.get(), count * sizeof(uint16_t));
    }
};

// A step that met damaged data has written the bytes of the symbols before
// the damage, but the coder counts none of them. The step is done again one
// byte at a time from the decoder as it stood before: each call then counts
// what it wrote, so the decode ends exactly at the damage, and nothing lies
// behind the text it reports. Only forward bytes are written, and a decode
// into memory never reads ahead of its position, so doing it again writes
// the same bytes.
SRes RedoStepByteByByte(Decoder& decoder, const DecoderBackup& backup, const Byte* input, size_t available,
                        uint64_t limit)
{
    backup.Restore(decoder);
    SRes result = SZ_OK;
    while (decoder.Position() < limit) {
        size_t consumed = available;
        bool finishedWithMark;
        const size_t before = decoder.Position();
        result = decoder.steps.decodeToDictionary(decoder.record, before + 1, input, consumed, false, finishedWithMark);
        input += consumed;
        available -= consumed;
        if (result != SZ_OK || (decoder.Position() == before && consumed == 0))
            break;
    }
    return result == SZ_OK ? SZ_ERROR_DATA : result;
}

// Decodes the stream straight into the destination, which serves as the
// coder's dictionary: no copy. The steps, their limits and finish modes are
// those of the stream decode, so both give the same result for a stream.
SRes DecodeBodyToMemory(Decoder& decoder, GrowableMemory& destination, InputFileStream& input, uint64_t declared,
                        uint64_t& delivered)
{
    const bool sizeKnown = declared != noSizeGiven;
    uint64_t remaining = declared;
    InputWindow window{input};
    DecoderBackup backup(decoder);
    if (!window.bytes || !backup.tables)
        return SZ_ERROR_MEM;
    decoder.steps.useDictionary(decoder.record, destination.bytes, size_t(destination.size));
    decoder.steps.init(decoder.record);
    for (;;) {
        delivered = decoder.Position();
        SRes readResult = window.Refill();
        if (readResult != SZ_OK)
            return readResult;
        size_t outLimit = stepSize;
        bool finishAtEnd = false;
        if (sizeKnown && remaining < stepSize) {
            outLimit = size_t(remaining);
            finishAtEnd = true;
        }
        const uint64_t position = decoder.Position();
        if (position + outLimit > destination.size && destination.size < destination.capacity && destination.grow) {
            uint64_t wanted = std::min(destination.capacity, std::max(position + outLimit, 2 * destination.size));
            if (!destination.grow(destination, wanted))
                return SZ_ERROR_MEM;
            decoder.steps.useDictionary(decoder.record, destination.bytes, size_t(destination.size));
        }
        const uint64_t room = std::min(destination.size, destination.capacity) - position;
        if (room == 0 && outLimit > 0) {
            if (sizeKnown)
                return SZ_ERROR_OUTPUT_EOF;
            return EndAtCapacity(decoder, window);
        }
        if (outLimit > room) {
            outLimit = size_t(room);
            finishAtEnd = false;
        }
        size_t consumed = window.fill - window.readPos;
        bool finishedWithMark;
        // 16 KB of tables for the usual lc 3, lp 0, against 64 KiB decoded.
        backup.Save(decoder);
        SRes result = decoder.steps.decodeToDictionary(decoder.record, size_t(position + outLimit),
                                                       window.bytes.get() + window.readPos, consumed, finishAtEnd,
                                                       finishedWithMark);
        if (result == SZ_ERROR_DATA)
            result = RedoStepByteByByte(decoder, backup, window.bytes.get() + window.readPos,
                                        window.fill - window.readPos, position + outLimit);
        window.readPos += consumed;
        const uint64_t produced = decoder.Position() - position;
        decodedToMemoryTotal.fetch_add(produced, std::memory_order_relaxed);
        remaining -= produced;
        delivered = decoder.Position();
        if (destination.progress && produced != 0)
            destination.progress->advanced(*destination.progress, delivered);
        if (result != SZ_OK)
            return result;
        if (sizeKnown && remaining == 0)
            return SZ_OK;
        if (consumed == 0 && produced == 0)
            return (sizeKnown || !finishedWithMark) ? SZ_ERROR_DATA : SZ_OK;
    }
}

// The input as far as its measured length: the header promises exactly that
// many bytes, so a file that grew is encoded up to that length, and one that
// shrank is a read error rather than a container that does not decode.
struct MeasuredInput {
    ISeqInStream stream;  // first, so the record is the interface the coder gets
    InputFileStream* input;
    uint64_t left;
};

SRes ReadMeasured(void* self, void* buffer, size_t* size)
{
    auto* measured = static_cast<MeasuredInput*>(self);
    if (*size > measured->left)
        *size = size_t(measured->left);
    if (*size == 0)
        return SZ_OK;
    SRes result = measured->input->stream.Read(measured->input, buffer, size);
    if (result == SZ_OK && *size == 0)
        return SZ_ERROR_READ;  // ended before its measured length
    measured->left -= *size;
    return result;
}

// A known length bounds what is read; without one the input is read to its end.
ISeqInStream* EncoderInput(InputFileStream& input, uint64_t inputLength, MeasuredInput& measured)
{
    if (inputLength == noSizeGiven)
        return &input.stream;
    measured = {{ReadMeasured}, &input, inputLength};
    return &measured.stream;
}

}  // namespace

ISzAlloc HeapCoderAllocator()
{
    return ISzAlloc{AllocateBlock, FreeBlock};
}

uint64_t HeaderDeclaredSize(const uint8_t* header)
{
    uint64_t declared = 0;
    for (int i = 7; i >= 0; --i)
        declared = (declared << 8) | header[propertiesSize + i];
    return declared;
}

SRes EncodeFile(OutputFileStream& output, InputFileStream& input, uint64_t inputLength, ISzAlloc* allocator)
{
    CallAllocator alloc(allocator);
    MeasuredInput measured;
    CLzmaEncHandle encoder = LzmaEnc_Create(alloc.use);
    if (!encoder)
        return SZ_ERROR_MEM;
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    // Without a size in the header a decoder can only find the stream's end
    // by its end marker.
    if (inputLength == noSizeGiven)
        props.writeEndMark = 1;
    SRes result = LzmaEnc_SetProps(encoder, &props);
    if (result == SZ_OK) {
        Byte header[headerSize];
        SizeT propsSize = propertiesSize;
        SRes propsResult = LzmaEnc_WriteProperties(encoder, header, &propsSize);
        for (int i = 0; i < 8; ++i)
            header[propertiesSize + i] = Byte(inputLength >> (8 * i));
        if (output.stream.Write(&output, header, headerSize) != headerSize)
            result = SZ_ERROR_WRITE;
        else if (propsResult != SZ_OK)
            result = propsResult;
        else
            result = LzmaEnc_Encode(encoder, &output.stream, EncoderInput(input, inputLength, measured), nullptr,
                                    alloc.use, alloc.use);
    }
    LzmaEnc_Destroy(encoder, alloc.use, alloc.use);
    return result;
}

namespace {

// Reads the container's header; 0 when all 13 bytes arrived.
SRes ReadHeader(InputFileStream& input, Byte* header)
{
    size_t have = 0;
    while (have < headerSize) {
        size_t size = headerSize - have;
        SRes readResult = input.stream.Read(&input, header + have, &size);
        if (readResult != SZ_OK)
            return readResult;
        if (size == 0)
            return SZ_ERROR_INPUT_EOF;
        have += size;
    }
    return SZ_OK;
}

}  // namespace

SRes DecodeFile(OutputFileStream& output, InputFileStream& input, uint64_t& declaredSize, uint64_t& deliveredSize,
                ISzAlloc* allocator, const DecoderSteps* steps)
{
    deliveredSize = 0;
    Byte header[headerSize];
    SRes result = ReadHeader(input, header);
    if (result != SZ_OK)
        return result;
    Decoder decoder(steps, allocator);
    result = decoder.steps.allocate(decoder.record, header, propertiesSize, decoder.bridge);
    if (result != SZ_OK)
        return result;
    declaredSize = HeaderDeclaredSize(header);
    result = DecodeBodyToStream(decoder, output, input, declaredSize, deliveredSize);
    decoder.steps.free(decoder.record, decoder.bridge);
    return result;
}

SRes DecodeFileToMemory(InputFileStream& input, GrowableMemory& destination, uint64_t& declaredSize,
                        uint64_t& deliveredSize, ISzAlloc* allocator, const DecoderSteps* steps)
{
    deliveredSize = 0;
    Byte header[headerSize];
    SRes result = ReadHeader(input, header);
    if (result != SZ_OK)
        return result;
    // The destination is the dictionary, so only the probability tables
    // are obtained, whatever dictionary size the header asks for.
    Decoder decoder(steps, allocator);
    result = decoder.steps.allocateTables(decoder.record, header, propertiesSize, decoder.bridge);
    if (result != SZ_OK)
        return result;
    declaredSize = HeaderDeclaredSize(header);
    result = DecodeBodyToMemory(decoder, destination, input, declaredSize, deliveredSize);
    decoder.steps.freeTables(decoder.record, decoder.bridge);
    return result;
}

SRes DecodeFileToMemory(InputFileStream& input, uint8_t* memory, uint64_t capacity, uint64_t& declaredSize,
                        uint64_t& deliveredSize, ISzAlloc* allocator, const DecoderSteps* steps)
{
    GrowableMemory destination{memory, capacity, capacity, nullptr, nullptr};
    return DecodeFileToMemory(input, destination, declaredSize, deliveredSize, allocator, steps);
}

uint64_t DecodedToMemorySoFar()
{
    return decodedToMemoryTotal.load(std::memory_order_relaxed);
}
