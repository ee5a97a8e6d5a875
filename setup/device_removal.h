#pragma once

#include <windows.h>
#include <setupapi.h>

// The two class-installer calls of a removal. Production passes them straight to the Setup API;
// tests put their own in, since what the class installer does cannot be arranged otherwise.
class ClassInstaller {
public:
    virtual ~ClassInstaller() = default;
    virtual BOOL SetClassInstallParams(HDEVINFO set, SP_DEVINFO_DATA* device,
                                       SP_CLASSINSTALL_HEADER* params, DWORD paramsSize) = 0;
    virtual BOOL CallClassInstaller(DI_FUNCTION function, HDEVINFO set, SP_DEVINFO_DATA* device) = 0;
};

ClassInstaller& SystemClassInstaller();

// How a removal pass builds its device information set (SetupDiGetClassDevsW without a class
// and a parent window). Production asks the Setup API; tests put their own in, since Wine
// counts every registered node as present, so the flags make no difference there.
class DeviceSetBuilder {
public:
    virtual ~DeviceSetBuilder() = default;
    virtual HDEVINFO GetClassDevs(const wchar_t* enumerator, DWORD flags) = 0;
};

DeviceSetBuilder& SystemDeviceSetBuilder();

// One removal pass: removes every device node of the USB enumerator, plugged in or not, one of
// whose hardware IDs begins with hardwareId (an entry of the hardware-ID table; letter case is
// ignored). Reports nothing.
void RemoveDevicesByHardwareId(const wchar_t* hardwareId, ClassInstaller& installer = SystemClassInstaller(),
                               DeviceSetBuilder& sets = SystemDeviceSetBuilder());

// Mode -u: one removal pass per card model, then "NeedShift" = "0" for the filter driver.
void UninstallDevices(ClassInstaller& installer = SystemClassInstaller(),
                      DeviceSetBuilder& sets = SystemDeviceSetBuilder());
