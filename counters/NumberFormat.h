#pragma once
#include <cstdint>
#include <string_view>

// Number texts for the console. Both formatters work inside the caller's
// buffer of at least 27 bytes and allocate nothing. Digits above 9 (radix
// above 10) are lowercase letters; every caller in the program uses radix 10.

// Writes exactly 26 characters and a NUL: the lowest 20 digits, zero-filled,
// grouped by three as dd,ddd,ddd,ddd,ddd,ddd,ddd. Returns buffer. Callers
// print a suffix: buffer + 15 (ddd,ddd,ddd) or buffer + 19 (ddd,ddd).
char* FormatGroupedPadded(uint64_t value, char* buffer, unsigned radix);

// Writes the digits grouped by three with no leading zeros, ending at
// buffer[25] with buffer[26] NUL, and returns a pointer to the first digit.
// 0 gives "0". At most 20 digits fit; a longer text (radix below 10) keeps
// its lowest 20.
char* FormatGrouped(uint64_t value, char* buffer, unsigned radix);

// Reads back a decimal figure of either formatter (a suffix of the padded
// one included) or plain digits: one to three digits, then groups of a comma
// and three digits; or digits without any comma. false for anything else
// (an empty text, a sign, a misplaced comma, a value past 64 bits).
//
// Inline, in one pass: a log's readers take every hit's number this way.
// Each comma closes a group, which must be the first or of three digits; no
// 19 digits pass 64 bits, so only a 20th is checked.
inline bool ParseGrouped(std::string_view text, uint64_t& value)
{
    uint64_t result = 0;
    unsigned run = 0;  // digits since the start or the last comma
    unsigned digits = 0;
    bool grouped = false;
    for (const char c : text) {
        if (c == ',') {
            if (run == 0 || run > 3 || (grouped && run != 3))
                return false;
            grouped = true;
            run = 0;
            continue;
        }
        const unsigned digit = unsigned(c) - '0';
        if (digit > 9)
            return false;
        if (++digits == 20) {
            if (__builtin_mul_overflow(result, 10u, &result) || __builtin_add_overflow(result, digit, &result))
                return false;
        } else {
            result = result * 10 + digit;
        }
        ++run;
    }
    if (run == 0 || (grouped && run != 3) || digits > 20)
        return false;
    value = result;
    return true;
}

// A double tick total as a signed 32-bit count, truncated toward zero. A total
// outside the 32-bit range gives INT32_MIN, as the processor's own
// conversion does, instead of undefined behaviour.
int32_t TicksAsInt32(double ticks);

// Throughput in KB per clock: bytes divided by the tick total, then >> 10.
// The ticks are truncated to signed 32 bits, widened with their sign and used
// as an unsigned 64-bit divisor, so a negative total gives a huge divisor.
// A total that truncates to 0 gives 0 rather than a division by zero.
uint64_t KilobytesPerClock(uint64_t bytes, double ticks);
