#pragma once

// The keyboard of the controlling terminal (/dev/tty, not standard input, so
// keys arrive even when the answers to the prompts come from a pipe or a
// file). A run asks for Esc between the bytes of its list:
//
//     BeginKeyPolling();
//     while (KeyPressed()) ReadKey();   // drop keys typed before the walk
//     WatchForEsc();
//     ... if (EscPressed()) stop ...
//     EndKeyPolling();
//
// While polling, the terminal is in non-canonical mode without echo; signal
// keys (Ctrl-C) still work. The saved settings come back at EndKeyPolling, at
// exit, when any fatal signal ends the program (see FatalSignals), and while
// Ctrl-Z has it stopped (polling resumes when it goes on). Without a
// terminal (a pipe, a service, CI), or while the program runs in the
// background, no key is ever pressed and nothing fails.
//
// The terminal's saved settings, the Esc watch and its state are the
// process's (platform/Keyboard.cpp): the exit hook and the fatal-signal and
// Ctrl-Z callbacks that put the settings back take no arguments.

const int keyEsc = 27;
// Keys that send an escape sequence (arrows, function keys: Esc '[' or 'O',
// parameters, a final byte) come back as keySequence + the final byte, e.g.
// keySequence + 'A' for Up. They are never taken for Esc.
const int keySequence = 256;
// Esc followed at once by some other byte (Alt+key) comes back as
// keyAlt + that byte.
const int keyAlt = 512;
// ReadKey's answer when no key is waiting, there is no terminal, or it has gone.
const int keyNone = -1;

// Opens /dev/tty, saves its settings and switches it to key polling mode.
void BeginKeyPolling();
// Ends the Esc watch, restores the saved settings and closes the terminal.
void EndKeyPolling();
// True when a key is waiting; never waits.
bool KeyPressed();
// The next key without echo: its byte, keyEsc for a lone Esc, or one of the
// codes above. Never waits for a key: keyNone when none is there (another
// reader of the terminal may have taken the one KeyPressed saw). Only the
// rest of an escape sequence is waited for, briefly.
int ReadKey();

// From here to EndKeyPolling a thread of its own reads the keys as they come
// and EscPressed answers from what it saw, without a system call; KeyPressed
// and ReadKey are then for it alone. Without a terminal nothing starts. Both,
// and EndKeyPolling, are called on the same thread.
void WatchForEsc();
// Whether Esc was pressed: a lone Esc, never the start of a key's sequence.
// When an Esc has come and the rest of a sequence may still follow, waits
// for that answer as ReadKey does. Without the watch (it could not start),
// reads the next key itself: KeyPressed() && ReadKey() == keyEsc.
bool EscPressed();
