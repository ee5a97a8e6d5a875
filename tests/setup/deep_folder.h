#pragma once

#include <windows.h>

#include <string>

// Creates folders below base until the path is exactly `length` characters long, so that a
// file name behind it passes MAX_PATH by a known amount.
inline std::wstring MakeDeepFolder(const std::wstring& base, size_t length)
{
    std::wstring path = base;
    while (path.size() + 1 < length) {
        const size_t remaining = length - path.size();
        path += L"\\" + std::wstring(remaining > 101 ? 50 : remaining - 1, L'd');
        CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr);
    }
    return path;
}
