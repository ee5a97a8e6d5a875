#pragma once

#include <windows.h>
#include <setupapi.h>

// The two class-installer calls of a removal; SystemClassInstaller() passes them straight to
// the Setup API. Their outcome is replaceable because Wine cannot produce it: its
// SetupDiSetClassInstallParamsW is a stub that always fails, so there a removal never reaches
// the class installer.
class ClassInstaller {
public:
    virtual ~ClassInstaller() = default;
    virtual BOOL SetClassInstallParams(HDEVINFO set, SP_DEVINFO_DATA* device,
                                       SP_CLASSINSTALL_HEADER* params, DWORD paramsSize) = 0;
    virtual BOOL CallClassInstaller(DI_FUNCTION function, HDEVINFO set, SP_DEVINFO_DATA* device) = 0;
};

ClassInstaller& SystemClassInstaller();

// One removal pass: removes every device node of the USB enumerator, plugged in or not, one of
// whose hardware IDs begins with hardwareId (an entry of the hardware-ID table; letter case is
// ignored). Reports nothing.
void RemoveDevicesByHardwareId(const wchar_t* hardwareId, ClassInstaller& installer = SystemClassInstaller());

// Mode -u: one removal pass per card model, then "NeedShift" = "0" for the filter driver.
void UninstallDevices(ClassInstaller& installer = SystemClassInstaller());
