#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A registry value as a reader sees it: type and the exact bytes, so their count is the
// data length.
struct RegistryValue {
    std::wstring name;
    DWORD type = REG_NONE;
    std::string bytes;
};

bool RegistryKeyExists(HKEY root, const std::wstring& path);
// false when the key or the value is missing.
bool ReadRegistryValue(HKEY root, const std::wstring& path, const std::wstring& name, RegistryValue& value);
// Creates the key when it is missing.
void WriteRegistryValue(HKEY root, const std::wstring& path, const RegistryValue& value);
// Removes the key with everything in it; a symbolic link is removed itself, not its target.
void DeleteRegistryKey(HKEY root, const std::wstring& path);
// Puts a symbolic link at path whose target cannot exist: creating or opening the key through
// that path fails while the link is there.
void MakeDanglingRegistryLink(HKEY root, const std::wstring& path);

// The value holds exactly this type and these bytes.
::testing::AssertionResult RegistryValueIs(HKEY root, const std::wstring& path, const std::wstring& name,
                                           DWORD type, const std::string& bytes);

// Keeps a key's values as they were before the test: whatever the test does to the key,
// it is put back (or removed again, when it did not exist) at the end.
class RegistryKeySnapshot {
public:
    RegistryKeySnapshot(HKEY root, std::wstring path);
    ~RegistryKeySnapshot();
    RegistryKeySnapshot(const RegistryKeySnapshot&) = delete;
    RegistryKeySnapshot& operator=(const RegistryKeySnapshot&) = delete;

private:
    HKEY root_;
    std::wstring path_;
    bool existed_ = false;
    std::vector<RegistryValue> values_;
};
