#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The lines of a search run's console text that have a form: what the run
// prints and what the companions read back from a run's log
// (brindlemox-report reads one, brindlemox-cluster merges shard logs). Each
// form is written here once, its print beside its match, and its text
// nowhere else; the closing statistics are in console/RunSummary.h.

// A line with one figure in it: the text before the figure and the text
// after it, up to (not including) the line's LF.
struct LineForm {
    std::string_view before;
    std::string_view after;
};

// Lines without a figure.
inline constexpr std::string_view decodeLine = "Doing DECODE from HDD to RAM ...";
inline constexpr std::string_view masterSearchLine = "Doing SEARCH for Master-pattern ...";
inline constexpr std::string_view escLine = "'Esc' was pressed, so skip the rest files and quit!";
inline constexpr std::string_view doneLine = "Brindlemox: Done successfully.";
inline constexpr std::string_view doneWithErrorsLine = "Brindlemox: Done unsuccessfully(with decompress errors)?!";
inline constexpr std::string_view noListFileLine = "Brindlemox: No list file was named: give one after the option.";
// Followed by an empty line.
inline constexpr std::string_view memoryDeniedLine = "Brindlemox: Needed memory allocation denied!";

// Lines whose figure is a text: the DecodeBuffer's size in MiB, an entry's
// name (or the ListFile's, or a HitFile's), the error of `e` and `d` (after
// an empty line), a coder's result code in lowercase hex.
inline constexpr LineForm allocatedLine{"Allocated memory for DEcoded file in MB: ", ""};
inline constexpr LineForm processingLine{"Processing ", " ..."};
inline constexpr LineForm cantOpenLine{"Brindlemox: Can't open ", " file."};
inline constexpr LineForm cantWriteLine{"Brindlemox: Can't write ", " file."};
inline constexpr LineForm errorLine{"Error: ", ""};
inline constexpr LineForm errorCodeLine{"Error code: ", ""};

// The errors of errorLine: those of `e` and `d` (a listed file's stream
// that cannot be opened is the first), and of a command that is none.
inline constexpr const char* incorrectCommandError = "Incorrect command";
inline constexpr const char* cantOpenInputError = "Can not open input file";
inline constexpr const char* sameFileError = "Input and output are the same file";
inline constexpr const char* cantOpenOutputError = "Can not open output file";
inline constexpr const char* memoryError = "Can not allocate memory";
inline constexpr const char* dataError = "Data error";
inline constexpr const char* cantWriteOutputError = "Can not write output file";
inline constexpr const char* cantReadInputError = "Can not read input file";

// The text that answers a command without arguments.
inline constexpr const char* usageText = "\nLZMA Utility 4.65 : Public domain : 2009-02-03\n"
                                         "\nUsage:  lzma <e|d> inputFile outputFile\n"
                                         "  e: encode file\n"
                                         "  d: decode file\n";

// Prints before, figure, after and an LF; or the line and an LF.
void PrintLine(FILE* out, const LineForm& form, std::string_view figure);
void PrintLine(FILE* out, std::string_view line);
// The same line, without its LF.
std::string LineText(const LineForm& form, std::string_view figure);

// Whether `line` (without its LF) has the form; `figure` is then the text
// between before and after, perhaps empty.
bool MatchLine(std::string_view line, const LineForm& form, std::string_view& figure);

// The ListFile's size in plain digits; read also with its digits grouped.
inline constexpr LineForm listSizeLine{"Size of input file with files for Brindlemoxing: ", ""};
std::string ListSizeText(uint64_t size);
bool MatchListSize(std::string_view line, uint64_t& size);

// The decode throughput so far, compressed and decoded, in KB per clock,
// each as its lowest six digits ("000,039").
inline constexpr LineForm decodePerformanceLine{"Overall decode performance so far: ", "KB/clock(DE)"};
inline constexpr std::string_view encodedUnit = "KB/clock(EN) or ";
void PrintDecodePerformance(FILE* out, uint64_t encodedKbPerClock, uint64_t decodedKbPerClock);
bool MatchDecodePerformance(std::string_view line, uint64_t& encodedKbPerClock, uint64_t& decodedKbPerClock);

// The start of group k's scan (k from 0), its number a single digit.
inline constexpr LineForm groupSearchLine{"Doing SEARCH for Pattern", " at once and flushing hit-sentences ..."};
void PrintGroupSearch(FILE* out, int k);
// A line of the form with a figure of one byte; k is -1 when that byte is
// no group's number (1 to 9), and the readers check k against the groups.
bool MatchGroupSearch(std::string_view line, int& k);

// A group's hit total over the run so far, after its scan of a file;
// case-sensitive when the group has nested patterns.
inline constexpr LineForm groupTotalSensitiveLine{"Found ", " case-sensitive and unexact matches(hits), so far."};
inline constexpr LineForm groupTotalInsensitiveLine{"Found ", " case-insensitive and unexact matches(hits), so far."};
std::string GroupTotalText(uint64_t total, bool caseSensitive);
void PrintGroupTotal(FILE* out, uint64_t total, bool caseSensitive);
bool MatchGroupTotal(std::string_view line, uint64_t& total, bool& caseSensitive);

// The echo of a hit: its number's lowest nine digits as "ddd,ddd,ddd", a
// blank and the hit's line, as it stands in the text (any bytes but LF).
inline constexpr size_t hitEchoNumberSize = 11;
void PrintHitEcho(FILE* out, uint64_t number, const uint8_t* line, uint32_t length);
// `text` is the hit's line; `number` the echoed digits, below 10^9.
bool MatchHitEcho(std::string_view line, uint64_t& number, std::string_view& text);

// The echo's number for a writer that numbers hits one after another: set
// once, then counted on in the text itself, which a log of millions of hits
// notices (bench/cluster_run.py).
class HitEchoNumber {
public:
    void Set(uint64_t number);
    void Increment();
    // "ddd,ddd,ddd", without the blank after it.
    std::string_view text() const { return {text_, sizeof text_}; }

private:
    char text_[hitEchoNumberSize];
};

// The pattern prompts: "Input NAME(hit only 'Enter' to skip): ", with no
// line end; the master pattern's starts a line of its own, a nested
// pattern's starts with "- ". The pattern a prompt asks for: the master
// pattern (group -1), group k's main pattern (nested -1) or its nested
// pattern n (k and n from 0, each shown as one digit from 1).
struct PromptedPattern {
    int group = -1;
    int nested = -1;
};
std::string PromptText(PromptedPattern pattern);
// As the prompt names it: "Master-pattern", "Pattern2", "Pattern2_NestedPattern1".
std::string PromptName(PromptedPattern pattern);
// The prompt at the start of `text`, the master's without the line end
// before it (which ends the line before); `length` is its length.
bool MatchPrompt(std::string_view text, PromptedPattern& pattern, size_t& length);
