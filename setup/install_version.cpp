#include "install_version.h"

#include <windows.h>

int InstallVersionFor(unsigned long major, unsigned long minor)
{
    if (major == 5)
        return 1;  // WinXp64
    if (major == 6 && minor == 0)
        return 3;  // Vista64
    if (major == 6 && (minor == 1 || minor == 2))
        return 5;  // Win7_64
    return kInstallVersionUnknown;
}

int QueryInstallVersion()
{
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;  // the basic record, 276 bytes
    GetVersionExW(&info);
    return InstallVersionFor(info.dwMajorVersion, info.dwMinorVersion);
}
