#pragma once

#include "package_inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Sets one of the folder globals (g_driverFolderPath, g_infDirPath, ...) to folder and the
// backslash that the routines expect behind it.
inline void SetFolderGlobal(wchar_t (&global)[MAX_PATH], const std::wstring& folder)
{
    const std::wstring path = folder + L"\\";
    ASSERT_LT(path.size(), static_cast<size_t>(MAX_PATH));
    path.copy(global, path.size());
    global[path.size()] = L'\0';
}

// This process's package inventory as GetWindowsDriverList leaves it, for the routines that
// read it, with the prefix's real system folders. Emptied again at the end, and system
// folders that a test pointed elsewhere are restored.
class ScopedPackage {
public:
    // folder is the package folder without its trailing backslash.
    ScopedPackage(const std::wstring& folder, const std::vector<std::wstring>& infs,
                  const std::vector<std::wstring>& syss)
    {
        EXPECT_EQ(GetWindowsDriverPaths(), 1);
        SetFolderGlobal(g_driverFolderPath, folder);
        Fill(g_infFileList, g_infFileNum, infs);
        Fill(g_sysFileList, g_sysFileNum, syss);
    }
    ~ScopedPackage()
    {
        g_driverFolderPath[0] = L'\0';
        Fill(g_infFileList, g_infFileNum, {});
        Fill(g_sysFileList, g_sysFileNum, {});
        GetWindowsDriverPaths();
    }
    ScopedPackage(const ScopedPackage&) = delete;
    ScopedPackage& operator=(const ScopedPackage&) = delete;

private:
    static void Fill(wchar_t (&list)[kMaxPackageFiles][kPackageNameChars], int& count,
                     const std::vector<std::wstring>& names)
    {
        for (auto& slot : list)
            slot[0] = L'\0';
        count = 0;
        ASSERT_LE(names.size(), static_cast<size_t>(kMaxPackageFiles));
        for (const std::wstring& name : names) {
            ASSERT_LT(name.size(), static_cast<size_t>(kPackageNameChars));
            name.copy(list[count], name.size());
            list[count][name.size()] = L'\0';
            ++count;
        }
    }
};
