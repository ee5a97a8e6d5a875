#pragma once

#include <string>

// Sets the Windows version that programs started from now on see (Wine's per-prefix
// setting: nt40, winxp64, vista, win7, win8, win10) and restores the old one at the end.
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
