#pragma once

#include "console/ErrorLines.h"

// Chooses what to do from the argument count (program name included): the
// usage text, search mode, or the file coding command. Returns the exit
// status. The reasons of a failure go into errorLines, which the entry point
// writes on standard error after the MessageBuffer.
int DispatchCommand(int argumentCount, char** arguments, char* messageBuffer, HeldErrorLines& errorLines);
