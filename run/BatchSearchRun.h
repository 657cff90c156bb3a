#pragma once

// Search mode: the run over the ListFile, from the help screen to the final
// status line. listFileName is null when the command line named none.
// Returns 0, 1, or 13 when some decode failed.
int BatchSearchRun(const char* listFileName, char* messageBuffer);
