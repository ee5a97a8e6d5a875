#pragma once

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

// Name of the log file inside the Windows directory, with its separator.
inline constexpr char kSwitchLogName[] = "\\KivEject.txt";
