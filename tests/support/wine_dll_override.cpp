#include "wine_dll_override.h"

#include <windows.h>

ScopedDllOverride::ScopedDllOverride(const std::wstring& programName, const std::wstring& library,
                                     const std::wstring& order)
    : key_(L"Software\\Wine\\AppDefaults\\" + programName + L"\\DllOverrides"), library_(library)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), library_.c_str(), REG_SZ, order.c_str(),
                    static_cast<DWORD>((order.size() + 1) * sizeof(wchar_t)));
}

ScopedDllOverride::~ScopedDllOverride()
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), library_.c_str());
}
