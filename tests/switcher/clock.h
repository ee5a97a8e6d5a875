#pragma once

#include "process.h"

#include <windows.h>

#include <cstdlib>

// Milliseconds on the performance counter, which all processes of the prefix share. Finer
// than GetTickCount, whose steps would make a wait of 1000 ms look shorter.
inline ULONGLONG CounterMs(LONGLONG counter)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<ULONGLONG>(counter * 1000 / frequency.QuadPart);
}

inline ULONGLONG NowMs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return CounterMs(now.QuadPart);
}

// A Sleep is served in ticks of the system clock: measured on the performance counter, a wait of
// a second may end up to one tick (15.6 ms) early, as in the emulated PC, where 997 ms was seen.
inline constexpr ULONGLONG kSleepTickMs = 16;

// How long a test waits for a switcher, or a program of the tests, to come up or to end before
// it calls it hung: a hang guard far above what a loaded machine takes, never a measure of
// speed. The emulated PC runs programs several times slower and stretches it by the factor it
// declares, in one place, in KIT_WALL_TIME_FACTOR; unset, it stands as written.
inline ULONGLONG ProcessEndsBound()
{
    const char* factor = std::getenv("KIT_WALL_TIME_FACTOR");
    const double scale = factor ? std::atof(factor) : 1.0;
    return static_cast<ULONGLONG>(kHangGuardMs * (scale > 1.0 ? scale : 1.0));
}
