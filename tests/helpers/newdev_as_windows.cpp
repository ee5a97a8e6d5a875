// Stands in for the device installation library where Wine's reports success for every call:
// its UpdateDriverForPlugAndPlayDevicesW answers as 64-bit Windows does, and writes each call
// with its answer to the file that KIT_NEWDEV_RECORD names (hardware ID, INF file name, 1 or 0,
// tab-separated, one line a call).
//
// Windows installs only where a present device carries the hardware ID and the INF names it in
// a models section that x64 Windows of the running version reads: that of a Manufacturer line
// whose decorations for amd64 (NTamd64[.major[.minor[.productType[.suiteMask[.build]]]]]) hold
// one for a version not newer than the running one, the running product type and suites, and
// of those the closest match; no undecorated section, none for NT alone or another platform.
// It reads every manufacturer and every ID of a model line. It installs nothing: the tests read
// the answers.
#include <windows.h>
#include <setupapi.h>

#include <cwchar>
#include <cwctype>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

extern "C" __declspec(dllimport) LONG WINAPI RtlGetVersion(OSVERSIONINFOW* info);

namespace {

std::wstring Field(INFCONTEXT line, DWORD index)
{
    wchar_t text[512] = {};
    return SetupGetStringFieldW(&line, index, text, 512, nullptr) ? text : L"";
}

bool SameId(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// The decoration of this Manufacturer line that the running Windows reads, or "" for none.
std::wstring ClosestAmd64Decoration(INFCONTEXT manufacturer, const OSVERSIONINFOEXW& system)
{
    static const std::wregex kForm(L"ntamd64(?:\\.(\\d*)(?:\\.(\\d*)(?:\\.(0x[0-9a-f]+|\\d*)(?:\\.(0x[0-9a-f]+|\\d*)(?:\\.(\\d*))?)?)?)?)?",
                                   std::regex::icase);
    auto number = [](const std::wssub_match& part) {
        return part.length() ? std::wcstoul(part.str().c_str(), nullptr, 0) : 0ul;
    };
    std::wstring best;
    std::tuple<unsigned long, unsigned long, unsigned long, bool, bool> bestRank;
    const DWORD fields = SetupGetFieldCount(&manufacturer);
    for (DWORD i = 2; i <= fields; ++i) {
        const std::wstring decoration = Field(manufacturer, i);
        std::wsmatch parts;
        if (!std::regex_match(decoration, parts, kForm))
            continue;
        const auto version = std::make_tuple(number(parts[1]), number(parts[2]), number(parts[5]));
        if (version > std::make_tuple(system.dwMajorVersion, system.dwMinorVersion, system.dwBuildNumber))
            continue;
        if (parts[3].length() && number(parts[3]) != system.wProductType)
            continue;
        if (parts[4].length() && (number(parts[4]) & ~static_cast<unsigned long>(system.wSuiteMask)))
            continue;
        const auto rank = std::tuple_cat(version, std::make_tuple(parts[3].length() > 0, parts[4].length() > 0));
        if (best.empty() || rank > bestRank) {
            best = decoration;
            bestRank = rank;
        }
    }
    return best;
}

bool InfInstallsOn(const wchar_t* infPath, const std::wstring& hardwareId)
{
    HINF inf = SetupOpenInfFileW(infPath, nullptr, INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE)
        return false;
    OSVERSIONINFOEXW system = {};
    system.dwOSVersionInfoSize = sizeof system;
    RtlGetVersion(reinterpret_cast<OSVERSIONINFOW*>(&system));
    bool named = false;
    INFCONTEXT manufacturer;
    for (bool more = SetupFindFirstLineW(inf, L"Manufacturer", nullptr, &manufacturer); more && !named;
         more = SetupFindNextLine(&manufacturer, &manufacturer)) {
        const std::wstring decoration = ClosestAmd64Decoration(manufacturer, system);
        if (decoration.empty())
            continue;
        const std::wstring section = Field(manufacturer, 1) + L"." + decoration;
        INFCONTEXT model;
        for (bool line = SetupFindFirstLineW(inf, section.c_str(), nullptr, &model); line && !named;
             line = SetupFindNextLine(&model, &model)) {
            for (DWORD i = 2; i <= SetupGetFieldCount(&model) && !named; ++i)
                named = SameId(Field(model, i), hardwareId);
        }
    }
    SetupCloseInfFile(inf);
    return named;
}

bool DeviceIsPresent(const std::wstring& hardwareId)
{
    HDEVINFO devices = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return false;
    bool present = false;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD index = 0; !present && SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        for (const DWORD property : {SPDRP_HARDWAREID, SPDRP_COMPATIBLEIDS}) {
            wchar_t ids[2048] = {};
            if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr,
                                                   reinterpret_cast<BYTE*>(ids), sizeof ids - 2 * sizeof(wchar_t), nullptr))
                continue;
            for (const wchar_t* id = ids; *id && !present; id += wcslen(id) + 1)
                present = SameId(id, hardwareId);
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    return present;
}

void Record(const wchar_t* hardwareId, const wchar_t* infPath, bool installed)
{
    wchar_t recordPath[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"KIT_NEWDEV_RECORD", recordPath, MAX_PATH))
        return;
    const wchar_t* slash = wcsrchr(infPath, L'\\');
    const std::wstring line = std::wstring(hardwareId) + L"\t" + (slash ? slash + 1 : infPath) + L"\t" +
                              (installed ? L"1" : L"0") + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    HANDLE file = CreateFileW(recordPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND, LPCWSTR hardwareId,
                                                                              LPCWSTR infPath, DWORD, PBOOL restart)
{
    const bool installed = hardwareId && infPath && DeviceIsPresent(hardwareId) && InfInstallsOn(infPath, hardwareId);
    Record(hardwareId ? hardwareId : L"(null)", infPath ? infPath : L"(null)", installed);
    if (restart)
        *restart = FALSE;
    if (!installed)
        SetLastError(ERROR_NO_SUCH_DEVINST);  // the tool reads only the result
    return installed;
}
