#pragma once

#include <string>

// A fresh folder under the prefix's temporary directory, removed with everything in it
// (read-only files too) when the object goes.
class TempDir {
public:
    explicit TempDir(const std::wstring& tag = L"kit");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& Path() const { return path_; }  // no trailing backslash
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// Removes a folder tree, clearing read-only attributes on the way.
void RemoveTree(const std::wstring& path);
