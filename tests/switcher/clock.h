#pragma once

#include <windows.h>

// Milliseconds on the performance counter, which all processes of the prefix share. Finer
// than GetTickCount, whose steps would make a wait of 1000 ms look shorter.
inline ULONGLONG NowMs()
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<ULONGLONG>(now.QuadPart * 1000 / frequency.QuadPart);
}
