#pragma once

// Chooses what to do from the argument count (program name included): the
// usage text, search mode, or the file coding command. Returns the exit status.
int DispatchCommand(int argumentCount, char** arguments, char* messageBuffer);
