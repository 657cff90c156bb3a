#pragma once
#include <vector>

// Every signal of the system's range (1 to SIGRTMAX) that a process can catch
// and whose default action ends it, found by trying: a child with the
// default action raises each signal and is seen to die of it (or to stop,
// go on, or refuse the signal's handler). Independent of the program's own
// list, so a signal the program forgets shows.
const std::vector<int>& SignalsThatEndAProcess();
