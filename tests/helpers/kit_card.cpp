// The walkthrough's view of the machine: it plugs in a simulated card (device nodes for the
// first card model of the hardware-ID table and its interface functions) and prints the
// state that the kit changes: the filter flags and the card's device nodes with their drivers.
//
//   kit_card plug     make the nodes of the card
//   kit_card state    print the flags and every node of a card model
#include "hardware_id_table.h"

#include <windows.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text)
{
    std::string out(text.size() * 3 + 1, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()),
                                         nullptr, nullptr);
    out.resize(size > 0 ? size - 1 : 0);
    return out;
}

bool MakeNode(const std::wstring& instanceId, const std::vector<std::wstring>& hardwareIds)
{
    HDEVINFO set = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_USB, nullptr);
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    std::wstring multi;
    for (const std::wstring& id : hardwareIds)
        multi += id + L'\0';
    multi += L'\0';
    const bool made =
        SetupDiCreateDeviceInfoW(set, instanceId.c_str(), &GUID_DEVCLASS_USB, nullptr, nullptr, 0, &device) &&
        SetupDiSetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, reinterpret_cast<const BYTE*>(multi.data()),
                                          static_cast<DWORD>(multi.size() * sizeof(wchar_t))) &&
        SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr);
    SetupDiDestroyDeviceInfoList(set);
    return made;
}

int Plug()
{
    const std::wstring model = kCardHardwareIds[0];
    const struct {
        std::wstring instanceId;
        std::vector<std::wstring> hardwareIds;
    } nodes[] = {
        {model + L"\\KITCARD0001", {model + L"&REV_0100", model}},
        {model + L"&MI_00\\7&KITCARD&0&0000", {model + L"&REV_0100&MI_00", model + L"&MI_00"}},
        {model + L"&MI_01\\7&KITCARD&0&0001", {model + L"&REV_0100&MI_01", model + L"&MI_01"}},
    };
    for (const auto& node : nodes) {
        if (!MakeNode(node.instanceId, node.hardwareIds)) {
            printf("cannot make the node %s\n", Utf8(node.instanceId).c_str());
            return 1;
        }
    }
    return 0;
}

std::string FlagValue(HKEY key, const wchar_t* name)
{
    BYTE data[64] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return Utf8(name) + ": (none)";
    // As a reader would say it: REG_SZ, the text "1", one byte 0x31. The flags hold one
    // character without its terminating NUL, so the bytes are shown as well.
    std::string text = Utf8(name) + ": " + (type == REG_SZ ? "REG_SZ" : "type " + std::to_string(type));
    std::string chars;
    std::string bytes;
    char hex[8];
    for (DWORD i = 0; i < size; ++i) {
        if (data[i] >= 0x20 && data[i] < 0x7f && data[i] != '"' && data[i] != '\\') {
            chars += static_cast<char>(data[i]);
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", data[i]);
            chars += hex;
        }
        snprintf(hex, sizeof hex, " 0x%02x", data[i]);
        bytes += hex;
    }
    text += ", the text \"" + chars + "\", ";
    text += size == 1 ? "one byte" : std::to_string(size) + " bytes";
    return text + bytes;
}

void PrintFlags()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\RudFlag", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        printf("flag key HKLM\\SOFTWARE\\RudFlag: (none)\n");
        return;
    }
    printf("flag %s\n", FlagValue(key, L"NeedShift").c_str());
    printf("flag %s\n", FlagValue(key, L"DriverState").c_str());
    RegCloseKey(key);
}

std::wstring DriverOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return L"no driver";
    wchar_t inf[MAX_PATH] = {}, section[MAX_PATH] = {};
    DWORD size = sizeof inf - sizeof(wchar_t);
    RegQueryValueExW(key, L"InfPath", nullptr, nullptr, reinterpret_cast<BYTE*>(inf), &size);
    size = sizeof section - sizeof(wchar_t);
    RegQueryValueExW(key, L"InfSection", nullptr, nullptr, reinterpret_cast<BYTE*>(section), &size);
    RegCloseKey(key);
    return std::wstring(L"driver ") + inf + L" [" + section + L"]";
}

bool IsCardNode(const wchar_t* instanceId)
{
    for (const auto& model : kCardHardwareIds) {
        if (_wcsnicmp(instanceId, model, kHardwareIdChars) == 0)
            return true;
    }
    return false;
}

void PrintNodes()
{
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    int count = 0;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        wchar_t id[MAX_DEVICE_ID_LEN] = {};
        if (!SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN, nullptr) || !IsCardNode(id))
            continue;
        printf("node %s: %s\n", Utf8(id).c_str(), Utf8(DriverOf(set, device)).c_str());
        ++count;
    }
    SetupDiDestroyDeviceInfoList(set);
    if (count == 0)
        printf("card nodes: (none)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "plug")
        return Plug();
    if (command == "state") {
        PrintFlags();
        PrintNodes();
        return 0;
    }
    printf("usage: kit_card plug|state\n");
    return 2;
}
