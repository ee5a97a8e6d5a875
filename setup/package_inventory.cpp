#include "package_inventory.h"

#include "bounded_text.h"
#include "setup_handles.h"
#include "setup_log.h"

#include <shlwapi.h>

#include <iterator>

wchar_t g_windowsDirPath[MAX_PATH];
wchar_t g_infDirPath[MAX_PATH];
wchar_t g_driversDirPath[MAX_PATH];
wchar_t g_driverFolderPath[MAX_PATH];
wchar_t g_infFileList[kMaxPackageFiles][kPackageNameChars];
int g_infFileNum;
wchar_t g_sysFileList[kMaxPackageFiles][kPackageNameChars];
int g_sysFileNum;

namespace {

enum class Listing { Listed, NothingFound, Refused };

// Lists folder + pattern into the slots. A package that does not fit (too many entries, a
// name too long for a slot, a joined path over MAX_PATH) is refused as a whole: installing
// part of a package would leave the card half set up.
Listing ListPackageFiles(const wchar_t* folder, const wchar_t* pattern,
                         wchar_t (&list)[kMaxPackageFiles][kPackageNameChars], int& count)
{
    wchar_t search[MAX_PATH] = {};
    if (!JoinPath(search, folder, pattern)) {
        WriteLog(L"GetWindowsDriverList: the package folder path is too long for %s", pattern);
        return Listing::Refused;
    }
    WIN32_FIND_DATAW found;
    FindHandle find(FindFirstFileW(search, &found));
    if (!find)
        return Listing::NothingFound;
    do {
        wchar_t joined[MAX_PATH];
        if (count == kMaxPackageFiles) {
            WriteLog(L"GetWindowsDriverList: more than %d %s entries in the package folder",
                     kMaxPackageFiles, pattern);
            return Listing::Refused;
        }
        if (!CopyText(list[count], found.cFileName)) {
            WriteLog(L"GetWindowsDriverList: the name %s is too long for the package list",
                     found.cFileName);
            return Listing::Refused;
        }
        if (!JoinPath(joined, folder, found.cFileName)) {
            WriteLog(L"GetWindowsDriverList: the path of %s in the package folder is too long",
                     found.cFileName);
            return Listing::Refused;
        }
        ++count;
    } while (FindNextFileW(find.Get(), &found));
    return Listing::Listed;
}

void ClearList(wchar_t (&list)[kMaxPackageFiles][kPackageNameChars], int& count)
{
    for (auto& slot : list)
        slot[0] = L'\0';
    count = 0;
}

}  // namespace

const wchar_t* PackageFolderName(int installVersion)
{
    static const wchar_t* const kFolders[] = {L"\\WinXp\\",   L"\\WinXp64\\", L"\\Vista32\\",
                                              L"\\Vista64\\", L"\\Win7_32\\", L"\\Win7_64\\"};
    if (installVersion < 0 || installVersion >= static_cast<int>(std::size(kFolders)))
        return L"";
    return kFolders[installVersion];
}

int GetWindowsDriverPaths()
{
    g_windowsDirPath[0] = g_infDirPath[0] = g_driversDirPath[0] = L'\0';
    const UINT length = GetWindowsDirectoryW(g_windowsDirPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        g_windowsDirPath[0] = L'\0';
        return 0;
    }
    return DeriveSystemPaths();
}

int DeriveSystemPaths()
{
    if (!CopyText(g_infDirPath, g_windowsDirPath) || !AppendText(g_infDirPath, L"\\inf\\") ||
        !CopyText(g_driversDirPath, g_windowsDirPath) ||
        !AppendText(g_driversDirPath, L"\\system32\\drivers\\")) {
        g_infDirPath[0] = g_driversDirPath[0] = L'\0';
        return 0;
    }
    return 1;
}

int GetWindowsDriverList(int installVersion)
{
    ClearList(g_infFileList, g_infFileNum);
    ClearList(g_sysFileList, g_sysFileNum);

    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {  // a cut module path would name another folder
        WriteLog(L"GetWindowsDriverList: the program path is too long");
        return 0;
    }
    PathRemoveFileSpecW(folder);
    if (!AppendText(folder, PackageFolderName(installVersion))) {
        WriteLog(L"GetWindowsDriverList: the package folder path is too long");
        return 0;
    }
    return ListDriverPackage(folder);
}

int ListDriverPackage(const wchar_t* folder)
{
    ClearList(g_infFileList, g_infFileNum);
    ClearList(g_sysFileList, g_sysFileNum);
    if (!CopyText(g_driverFolderPath, folder)) {
        g_driverFolderPath[0] = L'\0';
        WriteLog(L"GetWindowsDriverList: the package folder path is too long");
        return 0;
    }

    const Listing infs = ListPackageFiles(g_driverFolderPath, L"*.inf", g_infFileList, g_infFileNum);
    if (infs != Listing::Listed) {
        ClearList(g_infFileList, g_infFileNum);
        return 0;
    }
    WriteLog(L"The Current folder have include inf num is %d", g_infFileNum);

    const Listing syss = ListPackageFiles(g_driverFolderPath, L"*.sys", g_sysFileList, g_sysFileNum);
    if (syss != Listing::Listed) {
        ClearList(g_sysFileList, g_sysFileNum);
        return 0;
    }
    WriteLog(L"The Current folder have include sys num  is %d", g_sysFileNum);
    return 1;
}
