#include "lzma/LzmaCoding.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
#include <LzmaDec.h>
#include <LzmaEnc.h>
}

int decodeToStream = 1;
uint8_t* decodeBuffer = nullptr;
uint64_t decodeBufferCapacity = 0;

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
static_assert(containerHeaderSize == LZMA_PROPS_SIZE + 8);
constexpr size_t stepSize = 1 << 16;
constexpr uint64_t noSizeGiven = ~uint64_t(0);

// Where one decode puts its bytes: the output stream, or memory of a fixed
// capacity.
struct Destination {
    OutputFileStream* output;  // null: memory
    uint8_t* memory;
    uint64_t capacity;
};

// Hands one step's output to the destination; counts what was placed.
SRes Deliver(const Destination& destination, const Byte* bytes, size_t count, uint64_t& delivered)
{
    if (destination.output) {
        OutputFileStream& output = *destination.output;
        size_t written = output.stream.Write(&output, bytes, count);
        delivered += written;
        return written == count ? SZ_OK : SZ_ERROR_WRITE;
    }
    uint64_t room = destination.capacity - delivered;
    size_t placed = count <= room ? count : size_t(room);
    memcpy(destination.memory + delivered, bytes, placed);
    delivered += placed;
    return placed == count ? SZ_OK : SZ_ERROR_OUTPUT_EOF;
}

SRes DecodeBody(CLzmaDec& decoder, const Destination& destination, InputFileStream& input,
                uint64_t declared, uint64_t& delivered)
{
    const bool sizeKnown = declared != noSizeGiven;
    uint64_t remaining = declared;
    auto inBuffer = std::make_unique<Byte[]>(stepSize);
    auto outBuffer = std::make_unique<Byte[]>(stepSize);
    size_t readPos = 0, fill = 0;
    LzmaDec_Init(&decoder);
    for (;;) {
        if (readPos == fill) {
            fill = stepSize;
            SRes readResult = input.stream.Read(&input, inBuffer.get(), &fill);
            readPos = 0;
            if (readResult != SZ_OK)
                return readResult;
        }
        SizeT outLimit = stepSize;
        ELzmaFinishMode finishMode = LZMA_FINISH_ANY;
        if (sizeKnown && remaining < stepSize) {
            outLimit = SizeT(remaining);
            finishMode = LZMA_FINISH_END;
        }
        SizeT consumed = fill - readPos;
        SizeT produced = outLimit;
        ELzmaStatus status;
        SRes result = LzmaDec_DecodeToBuf(&decoder, outBuffer.get(), &produced,
                                          inBuffer.get() + readPos, &consumed, finishMode, &status);
        readPos += consumed;
        remaining -= produced;
        SRes deliverResult = Deliver(destination, outBuffer.get(), produced, delivered);
        if (deliverResult != SZ_OK)
            return deliverResult;
        if (result != SZ_OK)
            return result;
        if (sizeKnown && remaining == 0)
            return SZ_OK;
        if (consumed == 0 && produced == 0)
            return (sizeKnown || status != LZMA_STATUS_FINISHED_WITH_MARK) ? SZ_ERROR_DATA : SZ_OK;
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

ISzAlloc CoderAllocator = {AllocateBlock, FreeBlock};

uint64_t HeaderDeclaredSize(const uint8_t* header)
{
    uint64_t declared = 0;
    for (int i = 7; i >= 0; --i)
        declared = (declared << 8) | header[LZMA_PROPS_SIZE + i];
    return declared;
}

SRes EncodeFile(OutputFileStream& output, InputFileStream& input, uint64_t inputLength)
{
    MeasuredInput measured;
    CLzmaEncHandle encoder = LzmaEnc_Create(&CoderAllocator);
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
        SizeT propsSize = LZMA_PROPS_SIZE;
        SRes propsResult = LzmaEnc_WriteProperties(encoder, header, &propsSize);
        for (int i = 0; i < 8; ++i)
            header[LZMA_PROPS_SIZE + i] = Byte(inputLength >> (8 * i));
        if (output.stream.Write(&output, header, headerSize) != headerSize)
            result = SZ_ERROR_WRITE;
        else if (propsResult != SZ_OK)
            result = propsResult;
        else
            result = LzmaEnc_Encode(encoder, &output.stream, EncoderInput(input, inputLength, measured),
                                    nullptr, &CoderAllocator, &CoderAllocator);
    }
    LzmaEnc_Destroy(encoder, &CoderAllocator, &CoderAllocator);
    return result;
}

namespace {

SRes DecodeContainer(const Destination& destination, InputFileStream& input, uint64_t& declaredSize,
                     uint64_t& deliveredSize)
{
    deliveredSize = 0;
    Byte header[headerSize];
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
    const uint64_t declared = HeaderDeclaredSize(header);

    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    SRes result = LzmaDec_Allocate(&decoder, header, LZMA_PROPS_SIZE, &CoderAllocator);
    if (result != SZ_OK)
        return result;
    result = DecodeBody(decoder, destination, input, declared, deliveredSize);
    declaredSize = declared;
    LzmaDec_Free(&decoder, &CoderAllocator);
    return result;
}

}  // namespace

SRes DecodeFile(OutputFileStream& output, InputFileStream& input, uint64_t& declaredSize,
                uint64_t& deliveredSize)
{
    Destination destination = decodeToStream ? Destination{&output, nullptr, 0}
                                             : Destination{nullptr, decodeBuffer, decodeBufferCapacity};
    return DecodeContainer(destination, input, declaredSize, deliveredSize);
}

SRes DecodeFileToMemory(InputFileStream& input, uint8_t* memory, uint64_t capacity,
                        uint64_t& declaredSize, uint64_t& deliveredSize)
{
    return DecodeContainer(Destination{nullptr, memory, capacity}, input, declaredSize, deliveredSize);
}
