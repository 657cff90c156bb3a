/*
 * Puts a copy of some bytes at the very end of a private mapping, directly before its last page,
 * which is set to no access. Callers check valid() first, then hand data() and size() to the code
 * under test.
 */
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

// Bytes placed so that the last one sits right before a page that cannot be
// read: any read past the end kills the test with SIGSEGV.
class GuardedBuffer {
public:
    explicit GuardedBuffer(const std::string& bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        // Rounds up and adds one page, so even an empty input has a data page and a non-null
        // data(). With 4096-byte pages, 0 bytes take 1 page, 1 byte takes 2 and 4097 take 3.
        dataPages_ = (bytes.size() + page - 1) / page + 1;
        mappingSize_ = (dataPages_ + 1) * page;
        void* mapping = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return;
        mapping_ = static_cast<uint8_t*>(mapping);
        uint8_t* guard = mapping_ + dataPages_ * page;
        mprotect(guard, page, PROT_NONE);
        // Counts back from the guard, so the start is usually not page-aligned.
        data_ = guard - bytes.size();
        if (!bytes.empty())
            std::memcpy(data_, bytes.data(), bytes.size());
        size_ = uint32_t(bytes.size());
    }
    ~GuardedBuffer()
    {
        if (mapping_ != nullptr)
            munmap(mapping_, mappingSize_);
    }
    // A copy would unmap the same range a second time.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    bool valid() const { return mapping_ != nullptr; }

private:
    uint8_t* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    size_t dataPages_ = 0;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};
