#pragma once

#include <windows.h>

#include <string>

// The visible top-level window of the given process whose title is exactly `title`, or null.
HWND FindProcessWindow(DWORD processId, const std::wstring& title);
