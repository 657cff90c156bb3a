/*
 * Turns figures into the console's fixed lines and reads them back from a log. A line with a
 * LineForm goes through shared helpers: the print or text function sets a formatted figure between
 * the two fixed texts, and the match cuts it out with MatchLine before parsing it. Hit echoes and
 * prompts have no LineForm, so they are built and taken apart here by position and search. Only
 * HitEchoNumber keeps state: Set must come before the first Increment or text.
 */
#include "console/ConsoleLines.h"

#include <cstring>

#include "counters/NumberFormat.h"

namespace {

constexpr std::string_view promptStart = "Input ";
constexpr std::string_view promptEnd = "(hit only 'Enter' to skip): ";
constexpr std::string_view nestedPromptStart = "- ";
constexpr std::string_view masterName = "Master-pattern";
constexpr std::string_view groupName = "Pattern";
constexpr std::string_view nestedName = "_NestedPattern";

// The lowest six digits, "ddd,ddd", as the throughput shows them.
const char* SixDigits(uint64_t value, char (&buffer)[27])
{
    // The padded form of a 64-bit value is 26 characters wide, commas included, so offset 19
    // leaves the last seven: 39 gives "000,039" and 1,234,567 gives "234,567".
    return FormatGroupedPadded(value, buffer, 10) + 19;
}

// A number shown as one digit from 1: 0 for "1"; -1 for anything else.
int OneDigitNumber(char c)
{
    return c >= '1' && c <= '9' ? c - '1' : -1;
}

// "Pattern2" or "Pattern2_NestedPattern1" as the whole of `name`; false
// when it is neither.
bool MatchGroupName(std::string_view name, PromptedPattern& pattern)
{
    // The one byte more than groupName is the digit, which makes the index below valid.
    if (!name.starts_with(groupName) || name.size() < groupName.size() + 1)
        return false;
    pattern.group = OneDigitNumber(name[groupName.size()]);
    name.remove_prefix(groupName.size() + 1);
    pattern.nested = -1;
    if (name.empty())
        return pattern.group >= 0;
    if (name.size() != nestedName.size() + 1 || !name.starts_with(nestedName))
        return false;
    pattern.nested = OneDigitNumber(name.back());
    return pattern.group >= 0 && pattern.nested >= 0;
}

}  // namespace

void PrintLine(FILE* out, const LineForm& form, std::string_view figure)
{
    // Written by length, so the views need no NUL at their end and a figure may hold any byte.
    fwrite(form.before.data(), 1, form.before.size(), out);
    fwrite(figure.data(), 1, figure.size(), out);
    fwrite(form.after.data(), 1, form.after.size(), out);
    fputc('\n', out);
}

void PrintLine(FILE* out, std::string_view line)
{
    fwrite(line.data(), 1, line.size(), out);
    fputc('\n', out);
}

std::string LineText(const LineForm& form, std::string_view figure)
{
    std::string text;
    text.reserve(form.before.size() + figure.size() + form.after.size());
    text.append(form.before).append(figure).append(form.after);
    return text;
}

bool MatchLine(std::string_view line, const LineForm& form, std::string_view& figure)
{
    // The size test keeps before and after from sharing bytes, which would make the figure's
    // length below wrap around. The figure is a view into line's text and lasts no longer than
    // that text.
    if (line.size() < form.before.size() + form.after.size() || !line.starts_with(form.before) ||
        !line.ends_with(form.after))
        return false;
    figure = line.substr(form.before.size(), line.size() - form.before.size() - form.after.size());
    return true;
}

std::string ListSizeText(uint64_t size)
{
    return LineText(listSizeLine, std::to_string(size));
}

bool MatchListSize(std::string_view line, uint64_t& size)
{
    std::string_view figure;
    return MatchLine(line, listSizeLine, figure) && ParseGrouped(figure, size);
}

void PrintDecodePerformance(FILE* out, uint64_t encodedKbPerClock, uint64_t decodedKbPerClock)
{
    char encoded[27], decoded[27];
    std::string figures = SixDigits(encodedKbPerClock, encoded);
    figures.append(encodedUnit).append(SixDigits(decodedKbPerClock, decoded));
    PrintLine(out, decodePerformanceLine, figures);
}

bool MatchDecodePerformance(std::string_view line, uint64_t& encodedKbPerClock, uint64_t& decodedKbPerClock)
{
    std::string_view figures;
    if (!MatchLine(line, decodePerformanceLine, figures))
        return false;
    const size_t unit = figures.find(encodedUnit);
    // encodedKbPerClock may already be set when the second figure fails to parse and the result is
    // false.
    return unit != std::string_view::npos && ParseGrouped(figures.substr(0, unit), encodedKbPerClock) &&
           ParseGrouped(figures.substr(unit + encodedUnit.size()), decodedKbPerClock);
}

void PrintGroupSearch(FILE* out, int k)
{
    // A single char without a NUL, hence the explicit length below. Only k from 0 to 8 gives a
    // digit from 1 to 9.
    const char number[] = {char('1' + k)};
    PrintLine(out, groupSearchLine, std::string_view(number, 1));
}

bool MatchGroupSearch(std::string_view line, int& k)
{
    std::string_view figure;
    if (!MatchLine(line, groupSearchLine, figure) || figure.size() != 1)
        return false;
    k = OneDigitNumber(figure[0]);
    return true;
}

std::string GroupTotalText(uint64_t total, bool caseSensitive)
{
    char buffer[27];
    return LineText(caseSensitive ? groupTotalSensitiveLine : groupTotalInsensitiveLine,
                    FormatGrouped(total, buffer, 10));
}

void PrintGroupTotal(FILE* out, uint64_t total, bool caseSensitive)
{
    char buffer[27];
    PrintLine(out, caseSensitive ? groupTotalSensitiveLine : groupTotalInsensitiveLine,
              FormatGrouped(total, buffer, 10));
}

bool MatchGroupTotal(std::string_view line, uint64_t& total, bool& caseSensitive)
{
    std::string_view figure;
    // Neither ending is a suffix of the other, so the order of the two tests does not matter.
    // caseSensitive is set even when the total then fails to parse.
    if (MatchLine(line, groupTotalSensitiveLine, figure))
        caseSensitive = true;
    else if (MatchLine(line, groupTotalInsensitiveLine, figure))
        caseSensitive = false;
    else
        return false;
    return ParseGrouped(figure, total);
}

// Once per hit: the number and its blank go out in one write.
void PrintHitEcho(FILE* out, uint64_t number, const uint8_t* line, uint32_t length)
{
    char text[27];
    // The blank takes the place of the NUL at index 26. The nine digits and their two commas stand
    // at 15 to 25, so twelve bytes from 15 are the number and its blank.
    FormatGroupedPadded(number, text, 10)[26] = ' ';
    fwrite(text + 15, 1, hitEchoNumberSize + 1, out);
    fwrite(line, 1, length, out);
    fputc('\n', out);
}

bool MatchHitEcho(std::string_view line, uint64_t& number, std::string_view& text)
{
    // A comma where the first group ends: the number is grouped, so it takes
    // exactly "ddd,ddd,ddd".
    const std::string_view digits = line.substr(0, hitEchoNumberSize);
    // The size is tested first, since a shorter line has no byte 11 and perhaps no digits[3]. A
    // hit whose line is empty still matches: the number and its blank are enough.
    if (line.size() <= hitEchoNumberSize || line[hitEchoNumberSize] != ' ' || digits[3] != ',' ||
        !ParseGrouped(digits, number))
        return false;
    text = line.substr(hitEchoNumberSize + 1);
    return true;
}

void HitEchoNumber::Set(uint64_t number)
{
    char padded[27];
    memcpy(text_, FormatGroupedPadded(number, padded, 10) + 15, sizeof text_);
}

void HitEchoNumber::Increment()
{
    // Adds one from the right: a 9 turns to 0 and the carry moves on, past any comma, until
    // another digit takes it. "000,000,999" becomes "000,001,000".
    for (int i = int(sizeof text_) - 1; i >= 0; --i) {
        if (text_[i] == ',')
            continue;
        if (text_[i] != '9') {
            ++text_[i];
            return;
        }
        text_[i] = '0';
    }
    // Past 999,999,999 the echo shows the lowest nine digits: 000,000,000.
}

std::string PromptText(PromptedPattern pattern)
{
    std::string text = pattern.group < 0 ? "\n" : pattern.nested < 0 ? "" : std::string(nestedPromptStart);
    text.append(promptStart).append(PromptName(pattern)).append(promptEnd);
    return text;
}

std::string PromptName(PromptedPattern pattern)
{
    if (pattern.group < 0)
        return std::string(masterName);
    std::string name = std::string(groupName) + char('1' + pattern.group);
    if (pattern.nested >= 0)
        name.append(nestedName).push_back(char('1' + pattern.nested));
    return name;
}

bool MatchPrompt(std::string_view text, PromptedPattern& pattern, size_t& length)
{
    const bool nested = text.starts_with(nestedPromptStart);
    std::string_view rest = nested ? text.substr(nestedPromptStart.size()) : text;
    if (!rest.starts_with(promptStart))
        return false;
    rest.remove_prefix(promptStart.size());
    const size_t end = rest.find(promptEnd);
    if (end == std::string_view::npos)
        return false;
    const std::string_view name = rest.substr(0, end);
    // Starts as the master pattern, -1 and -1, and stays so when the name is masterName, as
    // MatchGroupName is then not called. A local is used because MatchGroupName can change its
    // argument and still fail; the caller's pattern is written only on success.
    PromptedPattern found;
    if (name != masterName && !MatchGroupName(name, found))
        return false;
    // Only a nested pattern's prompt starts with "- ".
    if (nested != (found.nested >= 0))
        return false;
    pattern = found;
    // Measured from the start of text, so a nested prompt's "- " counts too. Pattern2's prompt
    // gives 6 + 8 + 28 = 42; whatever follows it in text is left alone.
    length = size_t(rest.data() + end + promptEnd.size() - text.data());
    return true;
}
