#pragma once

// UNROLL_LOOP(n) before a loop unrolls it n times. A sanitized build, which
// instruments every access at -O1, checks the same loops rolled: unrolled,
// the Horspool counting walks alone took 40 s to compile there, against 0.7 s.
#define BRINDLEMOX_PRAGMA(text) _Pragma(#text)
#ifdef BRINDLEMOX_SANITIZER_BUILD
#define UNROLL_LOOP(n)
#else
#define UNROLL_LOOP(n) BRINDLEMOX_PRAGMA(GCC unroll n)
#endif
