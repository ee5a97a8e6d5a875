#pragma once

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

// An upper bound on the wall time of the switcher's own waits (its timer, its end). On a slower
// machine every such wait stretches by the same factor, given in KIT_WALL_TIME_FACTOR; unset,
// the bound stands as written. The emulated PC declares its factor and why in one place.
inline ULONGLONG WallTimeBound(ULONGLONG ms)
{
    const char* factor = std::getenv("KIT_WALL_TIME_FACTOR");
    const double scale = factor ? std::atof(factor) : 1.0;
    return scale > 1.0 ? static_cast<ULONGLONG>(ms * scale) : ms;
}

// How long the switcher may take to end once it was told to, or to run whole: a hang guard,
// far above what a loaded machine takes.
inline ULONGLONG ProcessEndsBound()
{
    return WallTimeBound(60000);
}

// An upper bound on the lifetime of a switcher run that waits ownWaitsMs: those waits, four times
// the start floor of the moment (StartFloorMs) for its start, its window and its work, which
// the machine's load stretches as it stretches the floor (seen on a loaded machine: a floor of
// 491 ms and a run without a card of 4.9 s, 3 s of it waits), and half a second, which the
// emulated PC stretches.
inline ULONGLONG LifetimeBound(ULONGLONG floorMs, ULONGLONG ownWaitsMs)
{
    return 4 * floorMs + ownWaitsMs + WallTimeBound(500);
}
