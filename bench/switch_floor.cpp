// The switcher's floor: what a switcher run without a card must wait for, and nothing else.
// A modal dialog is created, its 1000 ms timer elapses once, the dialog ends, the program
// ends. No mutexes, no icon or menu, no log, no drive scan: whatever tarnix takes beyond this
// program is its own overhead.
#include <windows.h>

namespace {

constexpr UINT_PTR kTimerId = 1000;
constexpr UINT kDelayMs = 1000;

INT_PTR CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetTimer(window, kTimerId, kDelayMs, nullptr);
        return TRUE;
    }
    if (message == WM_TIMER && wParam == kTimerId) {
        KillTimer(window, kTimerId);
        EndDialog(window, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // An invisible popup of no size, no controls and no font: the least a dialog can be. The
    // three trailing words are the empty menu, class and title.
    struct alignas(DWORD) {
        DLGTEMPLATE header;
        WORD menuClassTitle[3];
    } dialog = {};
    dialog.header.style = WS_POPUP;
    DialogBoxIndirectParamW(instance, &dialog.header, nullptr, FloorProc, 0);
    return 0;
}
