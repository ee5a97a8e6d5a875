// Device nodes of used cards on the USB enumerator, for the benchmark of mode -u.
//
//   bench_nodes plant <count>   register <count> nodes, the card models of the hardware-ID
//                               table in turn, each with "<model>&REV_0100" and "<model>"
//   bench_nodes clear           remove every node that "plant" made
//   bench_nodes count           print how many of them are there
//
// The nodes have no driver and no hardware behind them, like the nodes that cards leave
// behind once they are unplugged.
#include "hardware_id_table.h"

#include <windows.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kInstanceMark[] = L"\\BENCH";

bool PlantNode(HDEVINFO set, const std::wstring& model, int number)
{
    wchar_t serial[16];
    swprintf(serial, 16, L"%ls%04d", kInstanceMark, number);
    const std::wstring instanceId = model + serial;
    const std::wstring ids = model + L"&REV_0100" + L'\0' + model + L'\0' + L'\0';
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    return SetupDiCreateDeviceInfoW(set, instanceId.c_str(), &GUID_DEVCLASS_USB, nullptr, nullptr, 0, &device) &&
           SetupDiSetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, reinterpret_cast<const BYTE*>(ids.data()),
                                             static_cast<DWORD>(ids.size() * sizeof(wchar_t))) &&
           SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr);
}

int Plant(int count)
{
    HDEVINFO set = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_USB, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return 1;
    int planted = 0;
    for (; planted < count; ++planted) {
        if (!PlantNode(set, kCardHardwareIds[planted % std::size(kCardHardwareIds)], planted))
            break;
    }
    SetupDiDestroyDeviceInfoList(set);
    printf("planted %d\n", planted);
    return planted == count ? 0 : 1;
}

std::vector<std::wstring> PlantedNodes()
{
    std::vector<std::wstring> ids;
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE)
        return ids;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        wchar_t id[MAX_DEVICE_ID_LEN] = {};
        if (SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN, nullptr) && wcsstr(id, kInstanceMark))
            ids.push_back(id);
    }
    SetupDiDestroyDeviceInfoList(set);
    return ids;
}

// Each node is removed from a set of its own: removing a member would shift a walk's indices.
bool RemoveNode(const std::wstring& instanceId)
{
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof(device);
    const bool removed = SetupDiOpenDeviceInfoW(set, instanceId.c_str(), nullptr, 0, &device) &&
                         SetupDiCallClassInstaller(DIF_REMOVE, set, &device);
    SetupDiDestroyDeviceInfoList(set);
    return removed;
}

int Clear()
{
    int removed = 0;
    for (const std::wstring& id : PlantedNodes())
        removed += RemoveNode(id) ? 1 : 0;
    const size_t left = PlantedNodes().size();
    printf("removed %d, left %zu\n", removed, left);
    return left == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && wcscmp(argv[1], L"plant") == 0)
        return Plant(_wtoi(argv[2]));
    if (argc == 2 && wcscmp(argv[1], L"clear") == 0)
        return Clear();
    if (argc == 2 && wcscmp(argv[1], L"count") == 0) {
        printf("nodes %zu\n", PlantedNodes().size());
        return 0;
    }
    fprintf(stderr, "usage: bench_nodes plant <count> | clear | count\n");
    return 2;
}
