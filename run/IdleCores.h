#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// The processors that neither decode nor search, lent to the search of one
// big text so that it runs in stretches side by side. Decodes in flight are
// estimated: every decoding thread that is not searching, as long as files
// are left to decode. Before Start nothing is ever lent. Every count is an
// atomic of its own: the decoders note each file and each search here, and
// a lock would have them wait for each other at every file.
class IdleCores {
public:
    // Called before the decoders start, so that the first big text they
    // decode may already borrow; `decoders` are those about to start.
    void Start(unsigned processors, unsigned decoders, size_t files);
    // The decoders that really run, once they are fewer than Start was told:
    // those the system let start, and none once they are stopped. Counting
    // more would keep processors from every loan for the rest of the run.
    void DecodersRunning(unsigned decoders);
    void FileDecoded();
    void SearchBegins();
    void SearchEnds();
    // Up to `wanted` idle processors, perhaps none; each is given back
    // (IdleCoreLoan does both).
    unsigned Borrow(unsigned wanted);
    void GiveBack(unsigned count);
    // Processors lent and not given back.
    unsigned Lent();

private:
    unsigned Idle(unsigned lent) const;

    std::atomic<unsigned> processors_{0};  // none before Start
    std::atomic<unsigned> decoders_{0};
    std::atomic<size_t> filesToDecode_{0};
    std::atomic<unsigned> searching_{0};
    std::atomic<unsigned> lent_{0};
};

// Processors borrowed for the search of one text, given back when the loan
// goes, however the search ends.
class IdleCoreLoan {
public:
    // As many idle processors as the text has stretches of at least 2 MiB
    // beyond its first, perhaps none.
    IdleCoreLoan(IdleCores& cores, uint32_t textLength);
    ~IdleCoreLoan();
    IdleCoreLoan(const IdleCoreLoan&) = delete;
    IdleCoreLoan& operator=(const IdleCoreLoan&) = delete;

    // Stretches to search the text in: one, and one for each processor lent.
    unsigned stretches() const { return 1 + borrowed_; }

private:
    IdleCores& cores_;
    const unsigned borrowed_;
};

// While a search runs on a thread, that processor is not idle.
class SearchOnThisCore {
public:
    explicit SearchOnThisCore(IdleCores& cores) : cores_(cores) { cores_.SearchBegins(); }
    ~SearchOnThisCore() { cores_.SearchEnds(); }
    SearchOnThisCore(const SearchOnThisCore&) = delete;
    SearchOnThisCore& operator=(const SearchOnThisCore&) = delete;

private:
    IdleCores& cores_;
};
