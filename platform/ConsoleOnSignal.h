#pragma once

// The console text that a fatal signal would leave in standard output's
// buffer (a log or a pipe, which take it in blocks) goes out up to its last
// whole line before the program dies, as the HitFiles' records do; a
// terminal takes each line as it comes and is left as it is.
//
// Standard output then writes through a stream of ours over the same
// descriptor, with the same bytes: each block it writes is taken out of the
// buffer before a dying handler may look at it, so that no line goes out
// twice. Called once, at the start of the program, before any output. The
// stream and its flag are the process's (platform/ConsoleOnSignal.cpp), as
// standard output is, for the dying handler that takes no arguments.
void KeepConsoleLinesOnFatalSignal();

// The errno of the first write standard output refused (through the stream
// of ours), or 0.
int RefusedConsoleWrite();
