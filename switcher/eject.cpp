#include "quelmo_dlg.h"

#include <mmsystem.h>

namespace {

constexpr DWORD kOpenFlags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE;
// The watcher must be looking before the card drops off the bus.
constexpr DWORD kDoorDelayMs = 1000;

constexpr char kWarningTitle[] = "Unsafe Removal of Device";
constexpr int kWarningLookups = 3000;
constexpr DWORD kWarningLookupPauseMs = 10;
constexpr WPARAM kDismissWParam = 10;
constexpr LPARAM kDismissLParam = 1;

}  // namespace

void CQuelmoDlg::EjectDisk(char drive)
{
    char element[] = {drive, ':', '\0'};
    MCI_OPEN_PARMSA open = {};
    open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(MCI_DEVTYPE_CD_AUDIO));
    open.lpstrElementName = element;
    if (mciSendCommandA(0, MCI_OPEN, kOpenFlags, reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return;

    // Nothing waits for the watcher: it ends on its own or with the process.
    if (HANDLE watcher = CreateThread(nullptr, 0, WatchRemovalWarning, nullptr, 0, nullptr))
        CloseHandle(watcher);
    Sleep(kDoorDelayMs);
    // The MCI device is never closed here; the process end releases it.
    mciSendCommandA(open.wDeviceID, MCI_SET, MCI_SET_DOOR_OPEN, 0);
}

DWORD WINAPI WatchRemovalWarning(LPVOID)
{
    for (int lookup = 0; lookup < kWarningLookups; ++lookup) {
        if (HWND warning = FindWindowA(nullptr, kWarningTitle)) {
            // Quitting the warning's message loop makes the window go away.
            PostMessageA(warning, WM_QUIT, kDismissWParam, kDismissLParam);
            return 0;
        }
        Sleep(kWarningLookupPauseMs);
    }
    return 0;
}
