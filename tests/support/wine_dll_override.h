#pragma once

#include <string>

// Wine loads its own build of a system library even where a file of that name lies in the
// program's folder. This sets, for one program name, the order in which Wine looks (for
// example L"native,builtin"), so that a planted library would really be picked up by a
// search, and removes the setting again at the end.
class ScopedDllOverride {
public:
    ScopedDllOverride(const std::wstring& programName, const std::wstring& library, const std::wstring& order);
    ~ScopedDllOverride();
    ScopedDllOverride(const ScopedDllOverride&) = delete;
    ScopedDllOverride& operator=(const ScopedDllOverride&) = delete;

private:
    std::wstring key_;
    std::wstring library_;
};
