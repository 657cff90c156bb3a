// Compiled once for each decoder against that decoder's SDK alone
// (lzma/CMakeLists.txt): BRINDLEMOX_DECODER_STEPS names the function that
// gives its steps, BRINDLEMOX_DECODER_NAME the decoder.
#include "lzma/LzmaDecoderCore.h"

#include <new>
#include <type_traits>

extern "C" {
#include <LzmaDec.h>
}

namespace {

// Drives the LZMA SDK's decoder through plain function pointers: the functions view a
// DecoderRecord's bytes as the SDK's CLzmaDec, make the SDK call and pass its result code back
// unchanged. A record goes through Construct, then Allocate, or AllocateTables with UseDictionary,
// then Init before the first decode step, and ends with the matching Free or FreeTables. Decoder
// state lives in the record and the blocks it points to.
static_assert(sizeof(CLzmaDec) <= sizeof(DecoderRecord::bytes));
static_assert(alignof(CLzmaDec) <= alignof(DecoderRecord));
// A record may be copied bytewise, but the copy points at the same tables and dictionary.
static_assert(std::is_trivially_copyable_v<CLzmaDec>);
// Tables hands the probabilities out as uint16_t, so an SDK set to 32-bit ones must not build.
static_assert(sizeof(CLzmaProb) == sizeof(uint16_t));

CLzmaDec& Decoder(DecoderRecord& record)
{
    // The object here is the one Construct placed in the bytes; launder makes the cast pointer
    // refer to it.
    return *std::launder(reinterpret_cast<CLzmaDec*>(record.bytes));
}

const CLzmaDec& Decoder(const DecoderRecord& record)
{
    return *std::launder(reinterpret_cast<const CLzmaDec*>(record.bytes));
}

// The SDK's allocator interface around the caller's: the SDK hands the
// interface's address back to its functions, which find the caller's beside
// it. The parameter's type is the SDK's (9.22 passes a pointer, 25.01 a
// pointer to const).
struct BridgedAllocator {
    // Must stay first: the casts below turn this member's address back into the whole bridge's.
    ISzAlloc sdk;
    const DecoderAllocator* given;
};

template <typename Self>
void* AllocateThrough(Self self, size_t size)
{
    const auto* bridge = reinterpret_cast<const BridgedAllocator*>(self);
    return bridge->given->allocate(bridge->given->context, size);
}

template <typename Self>
void FreeThrough(Self self, void* block)
{
    const auto* bridge = reinterpret_cast<const BridgedAllocator*>(self);
    bridge->given->release(bridge->given->context, block);
}

BridgedAllocator Bridge(const DecoderAllocator& allocator)
{
    // Self is deduced from the SDK's field types. The bridge keeps the allocator's address, so it
    // must not outlive it.
    return BridgedAllocator{{AllocateThrough, FreeThrough}, &allocator};
}

void Construct(DecoderRecord& record)
{
    // The braces zero every field, including those LzmaDec_Construct leaves alone.
    CLzmaDec* decoder = new (record.bytes) CLzmaDec{};
    LzmaDec_Construct(decoder);
}

int AllocateTables(DecoderRecord& record, const uint8_t* properties, unsigned size, const DecoderAllocator& allocator)
{
    BridgedAllocator bridge = Bridge(allocator);
    return LzmaDec_AllocateProbs(&Decoder(record), properties, size, &bridge.sdk);
}

void FreeTables(DecoderRecord& record, const DecoderAllocator& allocator)
{
    BridgedAllocator bridge = Bridge(allocator);
    LzmaDec_FreeProbs(&Decoder(record), &bridge.sdk);
}

int Allocate(DecoderRecord& record, const uint8_t* properties, unsigned size, const DecoderAllocator& allocator)
{
    BridgedAllocator bridge = Bridge(allocator);
    return LzmaDec_Allocate(&Decoder(record), properties, size, &bridge.sdk);
}

void Free(DecoderRecord& record, const DecoderAllocator& allocator)
{
    BridgedAllocator bridge = Bridge(allocator);
    LzmaDec_Free(&Decoder(record), &bridge.sdk);
}

void Init(DecoderRecord& record)
{
    LzmaDec_Init(&Decoder(record));
}

void UseDictionary(DecoderRecord& record, uint8_t* bytes, size_t size)
{
    // The memory stays the caller's: end with FreeTables, since Free would release it too.
    Decoder(record).dic = bytes;
    Decoder(record).dicBufSize = size;
}

size_t Position(const DecoderRecord& record)
{
    return Decoder(record).dicPos;
}

uint16_t* Tables(const DecoderRecord& record, size_t& count)
{
    count = Decoder(record).numProbs;
    // The count is in entries, not bytes, and the pointer is good until the tables are freed.
    return reinterpret_cast<uint16_t*>(Decoder(record).probs);
}

ELzmaFinishMode FinishMode(bool finishAtEnd)
{
    return finishAtEnd ? LZMA_FINISH_END : LZMA_FINISH_ANY;
}

int DecodeToDictionary(DecoderRecord& record, size_t limit, const uint8_t* input, size_t& consumed, bool finishAtEnd,
                       bool& finishedWithMark)
{
    // SizeT may be a different type from size_t, hence the copies in and out. Given 100 bytes and
    // using 60, consumed returns as 60.
    SizeT taken = consumed;
    ELzmaStatus status;
    SRes result = LzmaDec_DecodeToDic(&Decoder(record), limit, input, &taken, FinishMode(finishAtEnd), &status);
    consumed = taken;
    finishedWithMark = status == LZMA_STATUS_FINISHED_WITH_MARK;
    return result;
}

int DecodeToBuffer(DecoderRecord& record, uint8_t* output, size_t& produced, const uint8_t* input, size_t& consumed,
                   bool finishAtEnd, bool& finishedWithMark)
{
    SizeT taken = consumed, written = produced;
    ELzmaStatus status;
    // Needs the dictionary from Allocate; the SDK wraps its position there, so Position is no
    // running total.
    SRes result =
        LzmaDec_DecodeToBuf(&Decoder(record), output, &written, input, &taken, FinishMode(finishAtEnd), &status);
    consumed = taken;
    produced = written;
    finishedWithMark = status == LZMA_STATUS_FINISHED_WITH_MARK;
    return result;
}

int DecodeWhole(uint8_t* output, size_t& produced, const uint8_t* input, size_t& consumed, const uint8_t* properties,
                unsigned size, const DecoderAllocator& allocator)
{
    BridgedAllocator bridge = Bridge(allocator);
    SizeT taken = consumed, written = produced;
    ELzmaStatus status;
    // Needs no record. The status is dropped, so success doesn't tell whether the stream ended or
    // output filled up.
    SRes result = LzmaDecode(output, &written, input, &taken, properties, size, LZMA_FINISH_ANY, &status, &bridge.sdk);
    consumed = taken;
    produced = written;
    return result;
}

}  // namespace

const DecoderSteps& BRINDLEMOX_DECODER_STEPS()
{
    // Order must follow DecoderSteps: Allocate and AllocateTables share a signature, so swapping
    // them would still compile.
    static const DecoderSteps steps{
        BRINDLEMOX_DECODER_NAME, Construct, AllocateTables, FreeTables,         Allocate,       Free,       Init,
        UseDictionary,           Position,  Tables,         DecodeToDictionary, DecodeToBuffer, DecodeWhole};
    return steps;
}
