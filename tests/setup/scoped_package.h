#pragma once

#include "package_inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// This process's package inventory as GetWindowsDriverList leaves it, for the routines that
// read it; emptied again at the end. The system paths are the prefix's real ones.
class ScopedPackage {
public:
    // folder is the package folder without its trailing backslash.
    ScopedPackage(const std::wstring& folder, const std::vector<std::wstring>& infs,
                  const std::vector<std::wstring>& syss)
    {
        EXPECT_EQ(GetWindowsDriverPaths(), 1);
        SetFolder(folder);
        Fill(g_infFileList, g_infFileNum, infs);
        Fill(g_sysFileList, g_sysFileNum, syss);
    }
    ~ScopedPackage()
    {
        g_driverFolderPath[0] = L'\0';
        Fill(g_infFileList, g_infFileNum, {});
        Fill(g_sysFileList, g_sysFileNum, {});
    }
    ScopedPackage(const ScopedPackage&) = delete;
    ScopedPackage& operator=(const ScopedPackage&) = delete;

    // Points the package at another folder, given without its trailing backslash.
    static void SetFolder(const std::wstring& folder)
    {
        const std::wstring path = folder + L"\\";
        ASSERT_LT(path.size(), static_cast<size_t>(MAX_PATH));
        path.copy(g_driverFolderPath, path.size());
        g_driverFolderPath[path.size()] = L'\0';
    }

private:
    static void Fill(wchar_t (&list)[kMaxPackageFiles][kPackageNameChars], int& count,
                     const std::vector<std::wstring>& names)
    {
        for (auto& slot : list)
            slot[0] = L'\0';
        count = 0;
        for (const std::wstring& name : names) {
            ASSERT_LT(name.size(), static_cast<size_t>(kPackageNameChars));
            name.copy(list[count], name.size());
            list[count][name.size()] = L'\0';
            ++count;
        }
    }
};
