/*
 * Forwards bulk line counting, bounds and tally unchanged, to the kernels ChosenWindowKernels()
 * returns.
 */
#include "match/LineTally.h"

#include "match/WindowSearch.h"

uint32_t TallyLines(const uint8_t* text, uint32_t n, uint32_t lineStart, uint32_t to, LineTally& tally)
{
    return ChosenWindowKernels().tallyLines(text, n, lineStart, to, tally);
}
