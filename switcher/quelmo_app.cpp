#include "quelmo_app.h"

#include "handles.h"
#include "quelmo_dlg.h"

CQuelmoApp theApp;

BOOL CQuelmoApp::InitInstance()
{
    // Named markers for other programs; nobody waits on them. The second and third stay
    // held until the process ends, so "Downloading_Mutex" marks the whole run.
    HANDLE ejectMarker = CreateMutexA(nullptr, FALSE, "Revororo Device eject");
    HANDLE setupMarker = CreateMutexA(nullptr, FALSE, "inno setup tarnix sw");
    HANDLE downloadMarker = CreateMutexA(nullptr, FALSE, "Downloading_Mutex");
    if (!ejectMarker || !setupMarker || !downloadMarker)
        return FALSE;
    // Reflects the last creation only: a running switcher or download holds this name.
    const bool busy = GetLastError() == ERROR_ALREADY_EXISTS;
    UniqueHandle ejectMarkerHeld(ejectMarker);

    if (!busy) {
        CQuelmoDlg dlg(nullptr);
        dlg.DoModal();
    }
    return FALSE;
}
