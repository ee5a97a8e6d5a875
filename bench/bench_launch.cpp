// Starts one program, waits for its end and prints one line:
//
//   bench_launch <program> [arguments...]
//   -> "ms=<wall time> peak_kb=<peak working set> exit=<exit code>"
//
// The wall time runs from just before the process is created to its end, so it covers the
// platform's own start-up of the program and leaves out that of the launcher. The peak working
// set is sampled while the program runs: a process that has ended reports no counters (Wine
// reads them from the live process), and the peak is a high-water mark, so the last sample
// before the end is the peak of the run within one sampling period.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr DWORD kSampleMs = 5;

// The launcher's own command line less its program name: the program's command line as given.
wchar_t* CommandLineAfterProgramName()
{
    wchar_t* text = GetCommandLineW();
    bool quoted = false;
    for (; *text && (quoted || *text > L' '); ++text) {
        if (*text == L'"')
            quoted = !quoted;
    }
    while (*text && *text <= L' ')
        ++text;
    return text;
}

SIZE_T PeakWorkingSet(HANDLE process, SIZE_T known)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(process, &counters, sizeof(counters)))
        return known;
    return counters.PeakWorkingSetSize > known ? counters.PeakWorkingSetSize : known;
}

}  // namespace

int wmain()
{
    wchar_t* commandLine = CommandLineAfterProgramName();
    if (!*commandLine) {
        fprintf(stderr, "usage: bench_launch program [arguments...]\n");
        return 2;
    }
    LARGE_INTEGER frequency, started, ended;
    QueryPerformanceFrequency(&frequency);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    QueryPerformanceCounter(&started);
    // The program's own output goes where the launcher's goes.
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        fprintf(stderr, "bench_launch: cannot start %ls (error %lu)\n", commandLine, GetLastError());
        return 2;
    }
    CloseHandle(child.hThread);

    SIZE_T peak = 0;
    while (WaitForSingleObject(child.hProcess, kSampleMs) == WAIT_TIMEOUT)
        peak = PeakWorkingSet(child.hProcess, peak);
    QueryPerformanceCounter(&ended);

    DWORD exitCode = 0;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hProcess);
    const double ms = 1000.0 * static_cast<double>(ended.QuadPart - started.QuadPart) /
                      static_cast<double>(frequency.QuadPart);
    printf("ms=%.1f peak_kb=%lu exit=%ld\n", ms, static_cast<unsigned long>(peak / 1024),
           static_cast<long>(exitCode));
    return 0;
}
