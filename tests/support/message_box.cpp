#include "message_box.h"

namespace {

struct Search {
    const std::wstring* caption;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (owner == search->processId && *search->caption == title && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool PressOkOnMessageBox(const std::wstring& caption, DWORD processId, std::wstring& text,
                         DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        Search search{&caption, processId, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            wchar_t buffer[1024] = {};
            GetDlgItemTextW(search.found, 0xFFFF, buffer, 1024);  // the box's text control
            text = buffer;
            PostMessageW(search.found, WM_COMMAND, IDOK, 0);
            return true;
        }
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(50);
    }
}
