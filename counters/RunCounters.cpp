#include "counters/RunCounters.h"

RunCountersRecord RunCounters;
