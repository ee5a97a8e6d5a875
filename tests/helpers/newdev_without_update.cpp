// Stands in for a device installation library that lacks the driver update function.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI InstallNewDevice(HWND, LPGUID, PDWORD)
{
    return FALSE;
}
