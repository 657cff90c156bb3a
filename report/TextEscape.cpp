/*
 * Writes bytes of unknown encoding as HTML, JSON, CSV or Base64, appending to the caller's string
 * without clearing it. Utf8SequenceLength decides what counts as a character, and the HTML and CSV
 * writers show a byte that belongs to none as \x and two hex digits. JSON has no such form here,
 * so AppendJsonLine switches the whole line to Base64 instead. The HTML, JSON and CSV loops share
 * one pattern: copy a run of plain bytes, then deal with the one character that stopped it.
 */
#include "report/TextEscape.h"

#include <algorithm>
#include <cstdint>

namespace {

const char hexDigits[] = "0123456789ABCDEF";

// High half first: 0x9F becomes \x9F.
void AppendHexByte(std::string& out, uint8_t byte)
{
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 15];
}

}  // namespace

// Gives 0 for an empty view as well as for a bad or cut-off sequence, so callers test for empty
// first and step over a bad byte themselves; a loop that advanced by the result alone would never
// end.
size_t Utf8SequenceLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    auto at = [&](size_t i) { return uint8_t(bytes[i]); };
    uint8_t lead = at(0);
    if (lead < 0x80)
        return 1;
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only spell ASCII in two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Below 0x90 the four bytes would spell a character that fits in three.
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // past U+10FFFF
    } else {
        // A continuation byte without a lead (0x80 to 0xBF), 0xC0, 0xC1, or 0xF5 and above.
        return 0;
    }
    // The length is tested first, so at(1) is not read past the end. E2 82 AC gives 3, but E2 82
    // alone gives 0.
    if (bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    // Only the second byte has a narrowed range; the later ones take any continuation byte.
    for (size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    }
    return length;
}

bool IsUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        size_t length = Utf8SequenceLength(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

namespace {

// Printable ASCII that no escape touches: most of any text, copied in runs
// (a byte at a time, this was a third of a report's time). The table is
// built once per set of bytes that the escape does touch.
struct PlainBytes {
    // Control bytes, 0x7F and everything from 0x80 stay false, so a run stops there and the caller
    // looks closer.
    bool plain[256] = {};
    explicit PlainBytes(std::string_view specials)
    {
        for (int byte = 0x20; byte < 0x7F; ++byte)
            plain[byte] = specials.find(char(byte)) == std::string_view::npos;
    }
    // May be 0, when the first byte already needs care. The cast matters where char is signed: a
    // byte from 0x80 would otherwise be a negative index.
    size_t Run(std::string_view bytes) const
    {
        size_t length = 0;
        while (length < bytes.size() && plain[uint8_t(bytes[length])])
            ++length;
        return length;
    }
};

// JSON and CSV share a table, as both treat the quote and the backslash specially.
const PlainBytes plainInHtml("&<>\""), plainInQuotes("\"\\");

void AppendEscapedHtml(std::string& out, std::string_view bytes, bool marked)
{
    while (!bytes.empty()) {
        size_t plain = plainInHtml.Run(bytes);
        out.append(bytes.data(), plain);
        bytes.remove_prefix(plain);
        if (bytes.empty())
            break;
        uint8_t byte = uint8_t(bytes[0]);
        size_t length = Utf8SequenceLength(bytes);
        // Tab is the one control byte let through as it is. A line feed is valid UTF-8 but would
        // be shown as \x0A.
        if (length == 0 || (byte < 0x20 && byte != '\t') || byte == 0x7F) {
            // Callers pass false where the text must hold no elements, as in the titles of the
            // charts.
            if (marked)
                out += "<span class=\"raw\">";
            if (byte == '\r')
                out += "\\r";
            else
                AppendHexByte(out, byte);
            if (marked)
                out += "</span>";
            bytes.remove_prefix(1);
            continue;
        }
        // The four escaped characters are one byte long, so `length` is 1 for them; the default
        // copies a tab or a whole multi-byte character.
        switch (byte) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.append(bytes.data(), length);
        }
        bytes.remove_prefix(length);
    }
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view bytes)
{
    AppendEscapedHtml(out, bytes, true);
}

void AppendMarkedHtmlText(std::string& out, std::string_view bytes, const std::vector<TextRange>& marks)
{
    if (marks.empty()) {
        AppendEscapedHtml(out, bytes, true);
        return;
    }
    // Where each sequence starts, as the escape reads them (a byte that is
    // not UTF-8 is one of its own).
    std::vector<size_t> starts;
    for (size_t at = 0; at < bytes.size(); at += std::max<size_t>(1, Utf8SequenceLength(bytes.substr(at))))
        starts.push_back(at);
    // The end counts as a start too, so `up` finds an entry for any position cut to the size. With
    // 0 always first, `down` never steps before the beginning, even for empty text.
    starts.push_back(bytes.size());
    auto down = [&](size_t at) { return *(std::upper_bound(starts.begin(), starts.end(), at) - 1); };
    auto up = [&](size_t at) { return *std::lower_bound(starts.begin(), starts.end(), std::min(at, bytes.size())); };
    size_t done = 0;
    for (const TextRange& mark : marks) {
        // Marks grow to whole characters: where a three-byte character fills 1 to 4, a mark 2..3
        // becomes 1..4. `done` keeps marks from overlapping, so 2..5 followed by 4..8 gives 2..5
        // and 5..8, and one already covered is dropped. This expects them in order of position.
        size_t begin = std::max(done, down(std::min(mark.begin, bytes.size()))), end = up(mark.end);
        if (begin >= end)
            continue;
        AppendEscapedHtml(out, bytes.substr(done, begin - done), true);
        out += "<mark>";
        AppendEscapedHtml(out, bytes.substr(begin, end - begin), true);
        out += "</mark>";
        done = end;
    }
    AppendEscapedHtml(out, bytes.substr(done), true);
}

void AppendUnmarkedHtmlText(std::string& out, std::string_view bytes)
{
    AppendEscapedHtml(out, bytes, false);
}

void AppendJsonString(std::string& out, std::string_view utf8)
{
    // The loop's own step removes the one byte the switch handled, so a multi-byte character goes
    // through the default byte by byte. Nothing here checks the encoding; the caller must pass
    // valid UTF-8.
    for (size_t plain; !utf8.empty(); utf8.remove_prefix(1)) {
        plain = plainInQuotes.Run(utf8);
        out.append(utf8.data(), plain);
        utf8.remove_prefix(plain);
        if (utf8.empty())
            break;
        char c = utf8[0];
        uint8_t byte = uint8_t(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u00";
                out += hexDigits[byte >> 4];
                out += hexDigits[byte & 15];
            } else {
                out += c;
            }
        }
    }
}

void AppendBase64(std::string& out, std::string_view bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    // Three bytes make 24 bits, written as four letters of 6 bits, highest first.
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t triple =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += alphabet[(triple >> shift) & 63];
    }
    // One or two bytes remain, and the output is padded to four letters: "M" gives TQ== and "Ma"
    // gives TWE=.
    size_t left = bytes.size() - i;
    if (left > 0) {
        uint32_t triple = uint32_t(uint8_t(bytes[i])) << 16;
        if (left == 2)
            triple |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += alphabet[(triple >> 18) & 63];
        out += alphabet[(triple >> 12) & 63];
        out += left == 2 ? alphabet[(triple >> 6) & 63] : '=';
        out += '=';
    }
}

void AppendJsonLine(std::string& out, std::string_view bytes)
{
    // The key tells a reader which form follows. An empty line passes as UTF-8 and is written as
    // text.
    if (IsUtf8(bytes)) {
        out += "{\"text\":\"";
        AppendJsonString(out, bytes);
    } else {
        out += "{\"bytes\":\"";
        AppendBase64(out, bytes);
    }
    out += "\"}";
}

void AppendCsvField(std::string& out, std::string_view bytes)
{
    // Quoted whatever it holds, so commas and line breaks can stand inside as they are.
    out += '"';
    while (!bytes.empty()) {
        size_t plain = plainInQuotes.Run(bytes);
        out.append(bytes.data(), plain);
        bytes.remove_prefix(plain);
        if (bytes.empty())
            break;
        size_t length = Utf8SequenceLength(bytes);
        if (length == 0) {
            AppendHexByte(out, uint8_t(bytes[0]));
            bytes.remove_prefix(1);
            continue;
        }
        if (bytes[0] == '"')
            out += "\"\"";
        else if (bytes[0] == '\\')
            out += "\\\\";
        else
            out.append(bytes.data(), length);
        bytes.remove_prefix(length);
    }
    out += '"';
}
