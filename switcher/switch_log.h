#pragma once

#include <windows.h>

// The switch log: %windir%\KivEject.txt, emptied when it is opened, one time-stamped line
// per write. Only the user-interface thread writes to it.

// Opens (creating or emptying) the log at path. False, with nothing open, when path is null
// or the file cannot be opened.
bool OpenSwitchLog(const char* path);

// Writes "year/month/day/hour:second:millisecond:" and the formatted message, which carries
// its own line feed. A message longer than 2047 bytes is cut there. Does nothing while the
// log is not open.
void WriteSwitchLog(const char* format, ...);

// Closes the log if it is open; later writes do nothing.
void CloseSwitchLog();

// path = windowsDir (as GetWindowsDirectoryA gives it, without a trailing backslash) followed
// by "\KivEject.txt". False, with path left empty, when that would not fit: a cut path would
// name another file.
bool BuildSwitchLogPath(char (&path)[MAX_PATH], const char* windowsDir);
