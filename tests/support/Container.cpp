/*
 * Patches its own by-value copy, which must hold at least 13 bytes.
 */
#include "tests/support/Container.h"

std::string WithDeclaredSize(std::string container, uint64_t size)
{
    for (int i = 0; i < 8; ++i)
        container[5 + i] = char(size >> (8 * i));
    return container;
}
