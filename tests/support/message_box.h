#pragma once

#include "process.h"

#include <windows.h>

#include <string>

// Finds the message box with this caption that belongs to the given process, reads its text
// and presses OK. False when no such box showed up in time.
bool PressOkOnMessageBox(const std::wstring& caption, DWORD processId, std::wstring& text,
                         DWORD timeoutMs = kHangGuardMs);
