#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A program run under the debug API, so that a test can act at an exact moment of it (end a
// thread, let go of a file): while a hook runs, the whole program stands still.
struct DebugHooks {
    // Each thread that the program creates, numbered from 1, before it runs any code.
    std::function<void(int number, DWORD id, HANDLE thread)> threadCreated;
    // A function of user32.dll at whose entry the program is stopped once, and the hook that
    // then runs with the calling thread.
    const char* user32Function = nullptr;
    std::function<void(DWORD id, HANDLE thread)> user32Called;
};

struct DebuggedOutcome {
    long exitCode = 0;     // the program's, or ChildProcess::kTimedOut when it had to be killed
    std::string problem;   // what went wrong under the debugger; empty when nothing did
};

DebuggedOutcome RunUnderDebugger(const std::wstring& program, const std::wstring& commandLine,
                                 const DebugHooks& hooks, DWORD timeoutMs);
