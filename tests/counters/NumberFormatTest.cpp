/*
 * Checks the helpers that turn 64-bit counters into comma-grouped text, read such text back, and
 * work out rates from clock ticks. One table, formatCases, serves both directions: the formatters
 * must produce its strings, and ParseGrouped must turn the decimal ones back into the values. The
 * other tests fix the edges: truncation, sign, 32-bit overflow, a zero divisor and malformed
 * numbers.
 */
#include "counters/NumberFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// One value with both of its renderings. The padded form has a fixed width of 26 characters, 20
// digits and 6 commas, since UINT64_MAX has 20 decimal digits.
struct FormatCase {
    uint64_t value;
    unsigned radix;
    const char* grouped;
    const char* padded;
};

const FormatCase formatCases[] = {
    {0, 10, "0", "00,000,000,000,000,000,000"},
    {1, 10, "1", "00,000,000,000,000,000,001"},
    {12, 10, "12", "00,000,000,000,000,000,012"},
    {999, 10, "999", "00,000,000,000,000,000,999"},
    {1000, 10, "1,000", "00,000,000,000,000,001,000"},
    {1234, 10, "1,234", "00,000,000,000,000,001,234"},
    {12345, 10, "12,345", "00,000,000,000,000,012,345"},
    {1234567, 10, "1,234,567", "00,000,000,000,001,234,567"},
    {1000000000, 10, "1,000,000,000", "00,000,000,001,000,000,000"},
    {UINT64_MAX, 10, "18,446,744,073,709,551,615", "18,446,744,073,709,551,615"},
    {255, 16, "ff", "00,000,000,000,000,000,0ff"},
    {0xabcdef, 16, "abc,def", "00,000,000,000,000,abc,def"},
    {UINT64_MAX, 16, "f,fff,fff,fff,fff,fff", "00,00f,fff,fff,fff,fff,fff"},
    {35, 36, "z", "00,000,000,000,000,000,00z"},
    // Radix 2 needs 64 digits for this value: only the lowest 20 fit.
    {UINT64_MAX, 2, "11,111,111,111,111,111,111", "11,111,111,111,111,111,111"},
    {5, 2, "101", "00,000,000,000,000,000,101"},
};

TEST(NumberFormatTest, FormatsTheTableOfValues)
{
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(testing::Message() << c.value << " radix " << c.radix);
        // The text and its NUL take 27 bytes, indexes 0 to 26. The spare bytes hold '#', so a
        // write to index 27 can be seen.
        char buffer[32];
        memset(buffer, '#', sizeof buffer);
        char* text = FormatGrouped(c.value, buffer, c.radix);
        EXPECT_STREQ(c.grouped, text);
        // The grouped text is right-aligned and its NUL sits at index 26, so the returned pointer
        // usually lies inside the buffer: "1,234" starts at buffer + 21. Callers must use that
        // pointer and not the buffer's start.
        EXPECT_EQ(buffer + 26 - strlen(c.grouped), text);
        EXPECT_EQ('#', buffer[27]) << "wrote past the NUL";

        // Refilled so that the padded check cannot pass on what the first call left behind; for
        // UINT64_MAX in radix 10 the two texts are the same.
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(buffer, FormatGroupedPadded(c.value, buffer, c.radix));
        EXPECT_STREQ(c.padded, buffer);
        EXPECT_EQ('#', buffer[27]) << "wrote past the NUL";
    }
}

// Skipping a fixed number of characters gives a short fixed-width number. Offset 15 leaves 11
// characters, or nine digits, and offset 19 leaves 7, or six digits. Higher digits vanish without
// notice: 1,000,000 at offset 19 shows as "000,000". Both offsets fall on the start of a group.
TEST(NumberFormatTest, PaddedSuffixesDropHighDigits)
{
    struct SuffixCase {
        uint64_t value;
        int offset;
        const char* shown;
    };
    const SuffixCase cases[] = {
        {1, 15, "000,000,001"},          {1234, 15, "000,001,234"}, {1000000000, 15, "000,000,000"},
        {1234567890, 15, "234,567,890"}, {39, 19, "000,039"},       {1234, 19, "001,234"},
        {1000000, 19, "000,000"},
    };
    for (const SuffixCase& c : cases) {
        char buffer[27];
        EXPECT_STREQ(c.shown, FormatGroupedPadded(c.value, buffer, 10) + c.offset) << c.value;
    }
}

// The ticks become a 32-bit integer first, are then used as an unsigned 64-bit divisor, and the
// quotient is shifted right by 10. Fractions are lost at each step, and a divisor of zero yields
// 0.
TEST(NumberFormatTest, KilobytesPerClockTruncatesTicksAndShifts)
{
    struct RateCase {
        uint64_t bytes;
        double ticks;
        uint64_t expected;
    };
    const RateCase cases[] = {
        {1024, 1, 1},          {2047, 1, 1},  // quotient 2047 >> 10
        {10240, 2.9, 5},  // ticks truncate to 2
        {1048576, 1000, 1},  // 1048 >> 10
        {1023, 1, 0},          {UINT64_MAX, 1, UINT64_MAX >> 10},
        {1ull << 40, -1, 0},  // -1 as unsigned divisor is 2^64 - 1
        {1ull << 40, 0.5, 0},  // truncates to 0: no division
        {1ull << 40, 3e12, 0},  // beyond 32 bits: INT32_MIN, a huge divisor
    };
    for (const RateCase& c : cases)
        EXPECT_EQ(c.expected, KilobytesPerClock(c.bytes, c.ticks)) << c.bytes << " / " << c.ticks;
}

TEST(NumberFormatTest, TicksAsInt32TruncatesTowardZero)
{
    EXPECT_EQ(7, TicksAsInt32(7.9));
    EXPECT_EQ(-7, TicksAsInt32(-7.9));
    EXPECT_EQ(INT32_MAX, TicksAsInt32(2147483647.0));
    EXPECT_EQ(INT32_MIN, TicksAsInt32(-2147483648.0));
    // One past the largest value. In C++ a plain cast of an out-of-range double is undefined, so
    // this fixes a definite result, the same one that the 3e12 rate above relies on.
    EXPECT_EQ(INT32_MIN, TicksAsInt32(2147483648.0));
}

// Every decimal figure the formatters print reads back as its value; a
// padded suffix as the value's lowest digits.
TEST(NumberFormatTest, ParseGroupedReadsBackWhatTheFormattersPrint)
{
    for (const FormatCase& c : formatCases) {
        // The parser reads decimal only: the radix 2 text "101" stands for 5 but would read as
        // 101.
        if (c.radix != 10)
            continue;
        SCOPED_TRACE(c.value);
        // Starts as the complement, which differs from the value in every bit, so a call that
        // returns true without storing a result fails.
        uint64_t value = ~c.value;
        EXPECT_TRUE(ParseGrouped(c.grouped, value));
        EXPECT_EQ(value, c.value);
        EXPECT_TRUE(ParseGrouped(c.padded, value));
        EXPECT_EQ(value, c.value);
        EXPECT_TRUE(ParseGrouped(c.padded + 15, value));  // "ddd,ddd,ddd", as a hit's number
        EXPECT_EQ(value, c.value % 1000000000);
        EXPECT_TRUE(ParseGrouped(std::to_string(c.value), value));  // plain digits, as the list's size
        EXPECT_EQ(value, c.value);
    }
    // Commas are optional, but once one is used the first group has one to three digits and each
    // later group exactly three. Signs, blanks, other separators and non-ASCII digits are refused
    // too. The last four texts are well formed but exceed UINT64_MAX, two of them by just one.
    const char* const refused[] = {
        "",
        ",",
        "1,",
        ",1",
        "1,23",
        "12,3456",
        "1234,567",
        "1,,234",
        "1,234,56",
        "-1",
        "+1",
        "1 000",
        " 1",
        "1 ",
        "0x10",
        "1.000",
        "１",
        "18,446,744,073,709,551,616",
        "18446744073709551616",
        "99999999999999999999",
        "123,456,789,012,345,678,901",
    };
    for (const char* text : refused) {
        // The result may be written only on success: 42 has to survive even when the fault lies at
        // the end of the text, as in "1,234,56".
        uint64_t value = 42;
        EXPECT_FALSE(ParseGrouped(text, value)) << text;
        EXPECT_EQ(value, 42u) << "changed by a refused text: " << text;
    }
}

}  // namespace
