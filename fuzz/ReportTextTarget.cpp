/*
 * Checks the report's text conversions by undoing them, and the console log parser by whether its
 * results agree with each other. The first line goes through the CSV, JSON and HTML writers; CSV
 * and JSON are decoded back and must equal the line, while the HTML is searched for stray markup.
 * The whole input then goes through ParseRunLog. The decoders here expect the writers' well-formed
 * output and do not validate it.
 */
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"
#include "report/RunLog.h"
#include "report/TextEscape.h"

namespace {

int HexValue(char c)
{
    // Takes digits and capital A to F only; a lowercase letter would give a wrong value.
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// AppendCsvField undone.
std::string FromCsv(std::string_view field)
{
    std::string bytes;
    // Starts after the opening quote and stops before the closing one.
    for (size_t i = 1; i + 1 < field.size(); ++i) {
        if (field[i] == '"' || (field[i] == '\\' && field[i + 1] == '\\')) {
            bytes += field[i];
            ++i;
        } else if (field[i] == '\\' && field[i + 1] == 'x') {
            // \x4A gives 4 * 16 + 10 = 74. Skipping 3 here and 1 in the loop passes the four
            // characters.
            bytes += char(HexValue(field[i + 2]) * 16 + HexValue(field[i + 3]));
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    return bytes;
}

std::string FromBase64(std::string_view text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=')
            break;
        bits = bits << 6 | uint32_t(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            // "TQ==" puts in 19 and 16, so bits is 1232 with count 12; shifted right by 4 that is
            // 77, the letter M. The 4 bits left over are dropped.
            bytes += char((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// The body of a JSON string undone (the escapes AppendJsonString writes).
std::string FromJsonString(std::string_view body)
{
    std::string bytes;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            bytes += body[i];
            continue;
        }
        char c = body[++i];
        switch (c) {
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'u':
            bytes += char(HexValue(body[i + 3]) * 16 + HexValue(body[i + 4]));
            i += 4;
            break;
        default: bytes += c;
        }
    }
    return bytes;
}

void CheckEscapes(std::string_view line)
{
    std::string csv;
    AppendCsvField(csv, line);
    FUZZ_CHECK(IsUtf8(csv));
    FUZZ_CHECK(FromCsv(csv) == line);

    std::string json;
    AppendJsonLine(json, line);
    FUZZ_CHECK(IsUtf8(json));
    if (json.rfind("{\"text\":\"", 0) == 0) {
        FUZZ_CHECK(IsUtf8(line));
        // The opening is 9 characters and the closing quote and brace are 2, hence 11; the bytes
        // form opens with 10, hence 12.
        FUZZ_CHECK(FromJsonString(std::string_view(json).substr(9, json.size() - 11)) == line);
    } else {
        FUZZ_CHECK(json.rfind("{\"bytes\":\"", 0) == 0);
        FUZZ_CHECK(FromBase64(std::string_view(json).substr(10, json.size() - 12)) == line);
    }

    // Markup comes only from the marks; no byte of the line can open a tag
    // or break the page's text.
    std::string html;
    AppendHtmlText(html, line);
    FUZZ_CHECK(IsUtf8(html));
    for (std::string_view mark : {"<span class=\"raw\">", "</span>"}) {
        for (size_t at; (at = html.find(mark)) != std::string::npos;)
            html.erase(at, mark.size());
    }
    for (char c : html)
        FUZZ_CHECK(c != '<' && c != '>' && c != '"' && (uint8_t(c) >= 0x20 || c == '\t'));
}

}  // namespace

int FuzzReportText(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t lineEnd = bytes.find('\n');
    // Without an LF, lineEnd is npos and the whole input is the line.
    CheckEscapes(bytes.substr(0, lineEnd));

    RunLog log = ParseRunLog(bytes);
    uint64_t counted = 0;
    for (const LoggedFile& file : log.files) {
        for (uint64_t hits : file.groupHits)
            counted += hits;
    }
    FUZZ_CHECK(counted == log.hits.size());
    for (size_t i = 0; i < log.hits.size(); ++i) {
        const LoggedHit& hit = log.hits[i];
        // Hits are numbered from 1 in list order, with no gaps.
        FUZZ_CHECK(hit.number == i + 1);
        FUZZ_CHECK(hit.group >= 0 && hit.group < patternGroupCount);
        FUZZ_CHECK(hit.file < log.files.size());
        FUZZ_CHECK(hit.text.find('\n') == std::string::npos);
    }
    FUZZ_CHECK(log.groupsEntered >= 0 && log.groupsEntered <= patternGroupCount);
    return 0;
}
