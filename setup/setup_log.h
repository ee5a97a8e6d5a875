#pragma once

#include <windows.h>

// The setup log: %windir%\KIVDriverInstall.LOG, one time-stamped ANSI line per call.
// Safe to call from several threads, and several setup tools, at once; lines never interleave.
void WriteLog(const wchar_t* format, ...);

// Name of the log file inside the Windows directory.
inline constexpr wchar_t kSetupLogName[] = L"KIVDriverInstall.LOG";

// path = windowsDir, a backslash and the log's name. False, with path left empty, when that
// would not fit: a cut path would name another file.
bool BuildSetupLogPath(wchar_t (&path)[MAX_PATH], const wchar_t* windowsDir);
