#include "counters/NumberFormat.h"

namespace {

constexpr int maxDigits = 20;

char DigitChar(unsigned digit)
{
    return digit < 10 ? char('0' + digit) : char('a' + (digit - 10));
}

// Radix 0 and 1 would divide by zero or never end; they are taken as 10.
unsigned UsableRadix(unsigned radix)
{
    return radix < 2 ? 10 : radix;
}

}  // namespace

// The digits are produced from the least significant one straight into their
// final places, right to left, so no scratch copy is needed and no radix can
// write past buffer[26].
char* FormatGroupedPadded(uint64_t value, char* buffer, unsigned radix)
{
    radix = UsableRadix(radix);
    buffer[26] = '\0';
    int position = 25;
    for (int digits = 1; digits <= maxDigits; ++digits) {
        buffer[position--] = DigitChar(unsigned(value % radix));
        value /= radix;
        if (digits % 3 == 0)
            buffer[position--] = ',';
    }
    return buffer;
}

char* FormatGrouped(uint64_t value, char* buffer, unsigned radix)
{
    radix = UsableRadix(radix);
    buffer[26] = '\0';
    int position = 25;
    for (int digits = 1;; ++digits) {
        buffer[position] = DigitChar(unsigned(value % radix));
        value /= radix;
        if (value == 0 || digits == maxDigits)
            break;
        --position;
        if (digits % 3 == 0)
            buffer[position--] = ',';
    }
    return buffer + position;
}

int32_t TicksAsInt32(double ticks)
{
    if (ticks > -2147483649.0 && ticks < 2147483648.0)
        return int32_t(ticks);
    return INT32_MIN;
}

uint64_t KilobytesPerClock(uint64_t bytes, double ticks)
{
    uint64_t divisor = uint64_t(int64_t(TicksAsInt32(ticks)));
    if (divisor == 0)
        return 0;
    return (bytes / divisor) >> 10;
}
