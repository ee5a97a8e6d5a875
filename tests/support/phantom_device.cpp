#include "phantom_device.h"

#include <windows.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <stdexcept>

namespace {

class DeviceSet {
public:
    DeviceSet() : set_(SetupDiCreateDeviceInfoList(nullptr, nullptr)) {}
    ~DeviceSet()
    {
        if (set_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    HDEVINFO Get() const { return set_; }

private:
    HDEVINFO set_;
};

bool OpenNode(const DeviceSet& set, const std::wstring& instanceId, SP_DEVINFO_DATA& device)
{
    device = {};
    device.cbSize = sizeof device;
    return SetupDiOpenDeviceInfoW(set.Get(), instanceId.c_str(), nullptr, 0, &device) != FALSE;
}

void RemoveNode(const std::wstring& instanceId)
{
    DeviceSet set;
    SP_DEVINFO_DATA device;
    if (OpenNode(set, instanceId, device))
        SetupDiCallClassInstaller(DIF_REMOVE, set.Get(), &device);
}

}  // namespace

PhantomDevice::PhantomDevice(const std::wstring& instanceId, const std::vector<std::wstring>& hardwareIds)
    : instanceId_(instanceId)
{
    RemoveNode(instanceId);  // a node left over from an aborted run
    DeviceSet set;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    if (!SetupDiCreateDeviceInfoW(set.Get(), instanceId.c_str(), &GUID_DEVCLASS_USB, nullptr,
                                  nullptr, 0, &device))
        throw std::runtime_error("cannot create a device node");
    if (!hardwareIds.empty()) {
        std::wstring multi;
        for (const std::wstring& id : hardwareIds)
            multi += id + L'\0';
        multi += L'\0';
        SetupDiSetDeviceRegistryPropertyW(set.Get(), &device, SPDRP_HARDWAREID,
                                          reinterpret_cast<const BYTE*>(multi.data()),
                                          static_cast<DWORD>(multi.size() * sizeof(wchar_t)));
    }
    if (!SetupDiRegisterDeviceInfo(set.Get(), &device, 0, nullptr, nullptr, nullptr))
        throw std::runtime_error("cannot register a device node");
}

PhantomDevice::~PhantomDevice()
{
    RemoveNode(instanceId_);
}

bool PhantomDevice::Exists() const
{
    DeviceSet set;
    SP_DEVINFO_DATA device;
    return OpenNode(set, instanceId_, device);
}

std::wstring PhantomDevice::Property(unsigned long property) const
{
    DeviceSet set;
    SP_DEVINFO_DATA device;
    if (!OpenNode(set, instanceId_, device))
        return {};
    wchar_t value[1024] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set.Get(), &device, property, nullptr,
                                           reinterpret_cast<BYTE*>(value), sizeof value - sizeof(wchar_t),
                                           nullptr))
        return {};
    return value;
}

std::wstring PhantomDevice::DriverValue(const std::wstring& name) const
{
    DeviceSet set;
    SP_DEVINFO_DATA device;
    if (!OpenNode(set, instanceId_, device))
        return {};
    HKEY key = SetupDiOpenDevRegKey(set.Get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t value[1024] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    const LONG status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? value : L"";
}

void RemovePhantomDevices(const std::wstring& instanceIdPrefix)
{
    HDEVINFO all = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (all == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(all, index, &device); ++index) {
        wchar_t id[MAX_DEVICE_ID_LEN] = {};
        if (SetupDiGetDeviceInstanceIdW(all, &device, id, MAX_DEVICE_ID_LEN, nullptr) &&
            _wcsnicmp(id, instanceIdPrefix.c_str(), instanceIdPrefix.size()) == 0)
            SetupDiCallClassInstaller(DIF_REMOVE, all, &device);
    }
    SetupDiDestroyDeviceInfoList(all);
}
