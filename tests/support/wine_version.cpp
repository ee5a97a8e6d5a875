#include "wine_version.h"

#include <windows.h>

namespace {
constexpr wchar_t kWineKey[] = L"Software\\Wine";

void StoreVersion(const std::wstring& version)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, kWineKey, L"Version", REG_SZ, version.c_str(),
                    static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
}
}  // namespace

ScopedWindowsVersion::ScopedWindowsVersion(const std::wstring& version)
{
    wchar_t previous[64] = {};
    DWORD size = sizeof previous;
    if (RegGetValueW(HKEY_CURRENT_USER, kWineKey, L"Version", RRF_RT_REG_SZ, nullptr, previous,
                     &size) == ERROR_SUCCESS) {
        hadValue_ = true;
        previous_ = previous;
    }
    StoreVersion(version);
}

ScopedWindowsVersion::~ScopedWindowsVersion()
{
    if (hadValue_)
        StoreVersion(previous_);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kWineKey, L"Version");
}
