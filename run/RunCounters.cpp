/*
 * Defines the one program-wide counter record, to which FileTurn adds search time.
 */
#include "run/RunCounters.h"

RunCountersRecord RunCounters;
