#include "run/BatchSearchRun.h"

#include <cstdio>

int BatchSearchRun(const char* listFileName, char* messageBuffer)
{
    (void)listFileName;
    (void)messageBuffer;
    printf("Brindlemox: search mode is not built yet.\n");
    return 1;
}
