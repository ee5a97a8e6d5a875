#pragma once

#include <windows.h>

// The device installation library (newdev.dll) and its one function that the tool uses.

using UpdateDriverProc = BOOL(WINAPI*)(HWND parent, LPCWSTR hardwareId, LPCWSTR fullInfPath,
                                       DWORD installFlags, PBOOL restartNeeded);

struct UpdateDriverEntry {
    enum class Status { Found, NoLibrary, NoFunction };
    Status status;
    UpdateDriverProc update;  // set when status is Found
    DWORD error;              // the system's last error when it is not
};

// Loads newdev.dll from the system directory, by full path (an elevated installer must never
// pick up a copy planted in its own folder or the current directory), and looks up
// UpdateDriverForPlugAndPlayDevicesW. The library stays loaded until the process ends.
UpdateDriverEntry FindUpdateDriverEntry();

// path = systemDir, a backslash and name; false, with path left empty, when that would not fit.
bool SystemLibraryPath(wchar_t (&path)[MAX_PATH], const wchar_t* systemDir, const wchar_t* name);
