#pragma once

#include <windows.h>

// The setup log: %windir%\KIVDriverInstall.LOG, one time-stamped ANSI line per call.
// May be called from several threads, and several setup tools, at once. Each line goes to the
// end of the file in one write, so no line overwrites another. Writers take turns; a line
// whose turn does not come within 200 ms (its holder stalled, or ended while writing) is
// appended without it. Lines of one thread keep their order; lines of different writers
// come in the order their writes reach the file. A log that cannot be opened or written loses
// the line, silently.
// Each line opens the log to read and append (GENERIC_READ and FILE_GENERIC_WRITE without
// FILE_WRITE_DATA), sharing reading and writing. Another process that holds the log open must
// therefore share both reading and writing (FILE_SHARE_READ | FILE_SHARE_WRITE) and must not
// hold it for deletion; while one holds it otherwise, every line is lost.
void WriteLog(const wchar_t* format, ...);

// Name of the log file inside the Windows directory.
inline constexpr wchar_t kSetupLogName[] = L"KIVDriverInstall.LOG";

// path = windowsDir, a backslash and the log's name. False, with path left empty, when that
// would not fit: a cut path would name another file.
bool BuildSetupLogPath(wchar_t (&path)[MAX_PATH], const wchar_t* windowsDir);
