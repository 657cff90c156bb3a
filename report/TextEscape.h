#pragma once
#include <string>
#include <string_view>
#include <vector>

// The escapes that carry a hit line's bytes into the report's outputs. Hit
// lines are raw bytes of the decoded text: any byte but LF, UTF-8 or not.

// Length of the well-formed UTF-8 sequence at the start of bytes (1 to 4),
// or 0 when it starts with a byte that is not one (overlong forms,
// surrogates and code points past U+10FFFF are not).
size_t Utf8SequenceLength(std::string_view bytes);
bool IsUtf8(std::string_view bytes);

// HTML text: & < > " as entities; a byte that is not UTF-8, and a control
// byte other than tab, as a marked \xHH (CR as \r), so that it shows visibly.
void AppendHtmlText(std::string& out, std::string_view bytes);
// A stretch of a text: bytes [begin, end).
struct TextRange {
    size_t begin, end;
};
// The same, with the bytes of `marks` (sorted, apart from each other) in
// <mark> elements; a mark that starts or ends inside a UTF-8 sequence takes
// the whole sequence.
void AppendMarkedHtmlText(std::string& out, std::string_view bytes, const std::vector<TextRange>& marks);
// The same without the marking, for places that hold no elements (an SVG
// title, an attribute).
void AppendUnmarkedHtmlText(std::string& out, std::string_view bytes);

// A JSON string's body (no quotes) for text that is UTF-8.
void AppendJsonString(std::string& out, std::string_view utf8);

// A hit line as a JSON value that gives back its exact bytes:
// {"text":"..."} when the line is UTF-8, else {"bytes":"<base64>"}.
void AppendJsonLine(std::string& out, std::string_view bytes);
void AppendBase64(std::string& out, std::string_view bytes);

// A CSV field (RFC 4180, always quoted) that gives back the exact bytes:
// '"' doubled, '\' as \\, a byte that is not UTF-8 as \xHH.
void AppendCsvField(std::string& out, std::string_view bytes);
