#include "wine_version.h"

#include <windows.h>

namespace {
constexpr wchar_t kWineKey[] = L"Software\\Wine";
constexpr wchar_t kReleaseKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr wchar_t kProductKey[] = L"System\\CurrentControlSet\\Control\\ProductOptions";

void StoreText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& text)
{
    RegSetKeyValueW(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool ReadText(HKEY root, const wchar_t* key, const wchar_t* name, std::wstring& text)
{
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return false;
    text = value;
    return true;
}
}  // namespace

ScopedWindowsVersion::ScopedWindowsVersion(const std::wstring& version)
{
    hadValue_ = ReadText(HKEY_CURRENT_USER, kWineKey, L"Version", previous_);
    if (version.empty())
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kWineKey, L"Version");
    else
        StoreText(HKEY_CURRENT_USER, kWineKey, L"Version", version);
}

ScopedWindowsVersion::~ScopedWindowsVersion()
{
    if (hadValue_)
        StoreText(HKEY_CURRENT_USER, kWineKey, L"Version", previous_);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kWineKey, L"Version");
}

ScopedRegistryRelease::ScopedRegistryRelease(const std::wstring& version, const std::wstring& build,
                                             const std::wstring& productType)
    : saved_{{kReleaseKey, L"CurrentVersion", L""}, {kReleaseKey, L"CurrentBuildNumber", L""},
             {kProductKey, L"ProductType", L""}}
{
    const std::wstring values[] = {version, build, productType};
    for (size_t i = 0; i < 3; ++i) {
        ReadText(HKEY_LOCAL_MACHINE, saved_[i].key, saved_[i].name, saved_[i].value);
        StoreText(HKEY_LOCAL_MACHINE, saved_[i].key, saved_[i].name, values[i]);
    }
}

ScopedRegistryRelease::~ScopedRegistryRelease()
{
    for (const Saved& saved : saved_)
        StoreText(HKEY_LOCAL_MACHINE, saved.key, saved.name, saved.value);
}
