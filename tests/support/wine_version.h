#pragma once

#include <string>

// Sets the Windows version that programs started from now on see (Wine's per-prefix
// setting: nt40, winxp64, vista, win7, win8, win10) and restores the old one at the end.
// An empty version removes the setting: Wine then reports the release that the prefix's
// registry records (see ScopedRegistryRelease).
class ScopedWindowsVersion {
public:
    explicit ScopedWindowsVersion(const std::wstring& version);
    ~ScopedWindowsVersion();
    ScopedWindowsVersion(const ScopedWindowsVersion&) = delete;
    ScopedWindowsVersion& operator=(const ScopedWindowsVersion&) = delete;

private:
    bool hadValue_ = false;
    std::wstring previous_;
};

// The release that the prefix's registry records, for programs started from now on while no
// version is set: CurrentVersion ("6.1") and CurrentBuildNumber under Windows NT\CurrentVersion,
// and ProductType ("WinNT" or "ServerNT") under ProductOptions. Wine then reports no suite.
// The old values come back at the end.
class ScopedRegistryRelease {
public:
    ScopedRegistryRelease(const std::wstring& version, const std::wstring& build, const std::wstring& productType);
    ~ScopedRegistryRelease();
    ScopedRegistryRelease(const ScopedRegistryRelease&) = delete;
    ScopedRegistryRelease& operator=(const ScopedRegistryRelease&) = delete;

private:
    struct Saved {
        const wchar_t* key;
        const wchar_t* name;
        std::wstring value;
    };
    Saved saved_[3];
};
