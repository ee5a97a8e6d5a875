#pragma once

#include <windows.h>

// The pre-install handshake of mode -p: the main thread, a watchdog thread and a work-item
// thread meet through two named semaphores and one thread message.

inline constexpr wchar_t SEM_PRE_INSTALL_THREAD_READY[] = L"SemPreInstallThreadReady";
inline constexpr wchar_t SEM_PRE_INSTALL_THREAD_SYN[] = L"SemPreInstallThreadSYN";

// Posted by the work-item thread to the main thread; wParam is the work-item thread's id.
inline constexpr UINT WM_PRE_INSTALL_DONE = WM_USER + 1005;

// The mode routine. 0 when the pre-install ended before the completion wait, 1 after it.
int InstallWatchDogWorkItem();

// Counts the work-item thread's INF copies; the argument is the address of the INF count.
DWORD WINAPI PreInstallWatchDogThreadFun(LPVOID infCount);

// Copies the package INFs into the INF store, installs the filter INF and reports completion.
DWORD WINAPI PreInstallWorkItemThreadFun(LPVOID);
