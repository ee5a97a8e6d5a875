#pragma once

// The setup log: %windir%\KIVDriverInstall.LOG, one time-stamped ANSI line per call.
// Safe to call from several threads, and several setup tools, at once; lines never interleave.
void WriteLog(const wchar_t* format, ...);

// Name of the log file inside the Windows directory.
inline constexpr wchar_t kSetupLogName[] = L"KIVDriverInstall.LOG";
