#pragma once
#include <cstdint>

// 1 if pattern bytes patternPos..patternLength-1 match line bytes
// linePos..lineLength-1 exactly and completely, else 0.
// '*' any run of bytes, '@' zero or one byte, '#' one byte, '$' one ASCII
// letter, '%' one byte that is not an ASCII letter; any other pattern byte
// matches itself with a-z and A-Z folded together. Bytes 0x80..0xFF are never
// letters. Reads only the bytes inside the two ranges; allocates nothing.
uint16_t WildcardMatch(const uint8_t* pattern, int32_t patternLength, int32_t patternPos, const uint8_t* line,
                       int32_t lineLength, int32_t linePos);
