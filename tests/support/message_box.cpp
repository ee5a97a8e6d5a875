#include "message_box.h"

#include "process_window.h"

bool PressOkOnMessageBox(const std::wstring& caption, DWORD processId, std::wstring& text,
                         DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND box = FindProcessWindow(processId, caption)) {
            wchar_t buffer[1024] = {};
            GetDlgItemTextW(box, 0xFFFF, buffer, 1024);  // the box's text control
            text = buffer;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
        }
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(50);
    }
}
