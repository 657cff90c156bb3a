#pragma once
#include <cstddef>
#include <cstdint>

// The fuzz targets: plain functions over bytes. Each runs one input, checks
// what must hold whatever the bytes are (FUZZ_CHECK stops the process when it
// does not) and returns 0. libFuzzer drives them through LibFuzzerEntry.cpp,
// the replay test over generated inputs.

// The bytes as a container file, decoded into a small memory destination
// (fuzzDecodeCapacity bytes, so that decodes pass it: the DecodeBuffer or
// memory handed to DecodeFileToMemory) and compared with the same decode to a
// stream.
int FuzzDecodeMemory(const uint8_t* data, size_t size);

// The bytes as a container file, decoded to an output stream whose medium
// fills up after a number of bytes that depends on the input's length.
int FuzzDecodeStream(const uint8_t* data, size_t size);

constexpr uint64_t fuzzDecodeCapacity = 300000;

// The bytes as a container file, decoded by the build's decoder and by the
// LZMA SDK 9.22's beside it, into memory and to a stream: the same result,
// sizes and bytes from both.
int FuzzDecoderAgreement(const uint8_t* data, size_t size);

// The bytes before the first LF as a pattern, the rest as a line:
// WildcardMatch from the start and from inside both, against the plain
// backtracking matcher wherever that one finishes quickly.
int FuzzWildcardMatch(const uint8_t* data, size_t size);

// The bytes before the first LF as a pattern, the rest as a text: the five
// finds, FindExact and the prepared form under every algorithm, and the
// two counts, against a brute force.
int FuzzExactSearch(const uint8_t* data, size_t size);

// The first byte picks one of a few fixed pattern sets, the rest is a decoded
// text: CountMasterHits and ScanPatternGroup against a plain line walk, with
// the hits handed to the sink and the line and search counters; the same
// scans in stretches side by side and a cache-sized stretch at a time (of
// sizes the first byte picks too) against those over the whole text.
int FuzzLineScan(const uint8_t* data, size_t size);

// The bytes as a ListFile: its entries, read byte by byte as the run walks
// it and all at once, against a plain reading.
int FuzzListFile(const uint8_t* data, size_t size);

// The bytes as a decoded file's text: SearchText at its turn with the example
// run's pattern set, its master gate, the four group scans, what reaches
// each HitFile and the running totals, against the plain line walk.
int FuzzSearchPhase(const uint8_t* data, size_t size);

// The bytes as what is typed at the pattern prompts: the answers that
// ReadPatternAnswers returns, against a plain reading of the lines and the
// order in which empty answers skip prompts.
int FuzzPatternEntry(const uint8_t* data, size_t size);

// The bytes before the first LF as a hit line: its CSV, JSON and HTML forms
// give back its exact bytes and carry no markup of its own; all the bytes as
// a console log: every hit the parser finds belongs to a listed file and a
// group, and the per-file counts add up to the hits.
int FuzzReportText(const uint8_t* data, size_t size);
