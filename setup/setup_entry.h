#pragma once

#include <windows.h>

// The main thread's id: the pre-install's work-item thread posts its completion here.
extern DWORD g_mainThreadId;

enum class InstallMode { None, Install, Uninstall, Check, PreInstall };

// The mode that an argument text names: exactly "-i", "-u", "-c" or "-p", nothing more.
InstallMode MatchInstallMode(const wchar_t* argumentText);

// One run of the setup tool on the argument text (the command line without the program
// name). Returns the process exit code: 0, or -1 when the run could not start its work.
int RunSetup(const wchar_t* argumentText);
