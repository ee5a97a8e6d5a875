#include "oem_cleanup.h"

#include "bounded_text.h"
#include "inf_reader.h"
#include "package_inventory.h"
#include "read_only.h"
#include "setup_handles.h"
#include "setup_log.h"

#include <cwchar>

namespace {

// The companion of oem12.inf is oem12.PNF: the extension after the name's last dot is
// replaced. A dot in a folder name never counts.
bool PnfPathFor(const wchar_t* infPath, wchar_t (&pnfPath)[MAX_PATH])
{
    if (!CopyText(pnfPath, infPath))
        return false;
    wchar_t* dot = wcsrchr(pnfPath, L'.');
    const wchar_t* slash = wcsrchr(pnfPath, L'\\');
    if (dot == nullptr || (slash != nullptr && dot < slash))
        return AppendText(pnfPath, L".PNF");
    dot[1] = L'\0';
    return AppendText(pnfPath, L"PNF");
}

// The first file of the search logs its ID and has a no-match line of its own.
void CleanUpOemFile(const wchar_t* name, bool first)
{
    wchar_t path[MAX_PATH] = {};
    if (!JoinPath(path, g_infDirPath, name)) {
        WriteLog(L"SearchAndDelOemFile: the path of %s is too long, left in place", name);
        return;
    }
    wchar_t hardwareId[MAX_PATH] = {};
    GetHardwareIDfromINF(path, hardwareId);
    if (first)
        WriteLog(L"The Need CompareHardwareId is %s", hardwareId);
    if (CompareHardwareId(hardwareId)) {
        RemoveOemInfFile(name);
        return;
    }
    WriteLog(first ? L"CompareHardwareId failed" : L"CompareHardwareId NEXT failed");
}

}  // namespace

int SearchAndDelOemFile()
{
    wchar_t pattern[MAX_PATH] = {};
    if (!JoinPath(pattern, g_infDirPath, L"oem*.inf")) {
        WriteLog(L"SearchAndDelOemFile: the INF folder path is too long");
        return 0;
    }
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstFileW(pattern, &found));
    if (!search) {
        WriteLog(L"NOT Search the File Handle");
        return 0;
    }
    bool first = true;
    do {
        // Files are deleted while the search is open; it goes on with the remaining names.
        CleanUpOemFile(found.cFileName, first);
        first = false;
    } while (FindNextFileW(search.Get(), &found));
    return 1;
}

int RemoveOemInfFile(const wchar_t* name)
{
    wchar_t infPath[MAX_PATH] = {};
    wchar_t pnfPath[MAX_PATH] = {};
    if (!JoinPath(infPath, g_infDirPath, name) || !PnfPathFor(infPath, pnfPath)) {
        WriteLog(L"RemoveOemInfFile: the path of %s is too long, left in place", name);
        return 0;
    }
    ClearReadOnly(infPath);
    if (!DeleteFileW(infPath)) {
        WriteLog(L"Removed INF File Failed");
        return 0;
    }
    WriteLog(L"Removed INF File Successed");

    ClearReadOnly(pnfPath);
    if (!DeleteFileW(pnfPath)) {
        WriteLog(L"Removed PNF File Failed");
        return 0;
    }
    WriteLog(L"Removed PNF File Successed");
    return 1;
}
