/*
 * Deletes or replaces the package's SYS files by walking the same global list, with paths joined
 * in fixed buffers; deletion carries on past a file it cannot handle, while copying stops at the
 * first failure.
 */
#include "driver_files.h"

#include "bounded_text.h"
#include "package_inventory.h"
#include "read_only.h"
#include "setup_log.h"

#include <windows.h>

int DeleteDriverSysFiles()
{
    for (int i = 0; i < g_sysFileNum; ++i) {
        wchar_t path[MAX_PATH] = {};
        if (!JoinPath(path, g_driversDirPath, g_sysFileList[i])) {
            WriteLog(L"DeleteDriverSysFiles: the path of %s is too long, left in place", g_sysFileList[i]);
            continue;
        }
        ClearReadOnly(path);
        DeleteFileW(path);  // absent, in use or denied: the file simply stays
    }
    return 1;
}

int CopyDriverSysFiles()
{
    for (int i = 0; i < g_sysFileNum; ++i) {
        const wchar_t* name = g_sysFileList[i];
        wchar_t target[MAX_PATH] = {};
        wchar_t source[MAX_PATH] = {};
        if (!JoinPath(target, g_driversDirPath, name) || !JoinPath(source, g_driverFolderPath, name)) {
            WriteLog(L"CopyDriverSysFiles: the path of %s is too long", name);
            return 0;
        }
        // A read-only target would make both the delete and the overwrite fail, so the attribute
        // goes first. The delete's result is not checked, because CopyFileW with FALSE as its last
        // argument overwrites a file that is still there.
        ClearReadOnly(target);
        DeleteFileW(target);
        WriteLog(L"The Need Copy SYS File is %s", source);
        if (!CopyFileW(source, target, FALSE)) {
            WriteLog(L"Copy SYS File Failed");
            return 0;
        }
    }
    return 1;
}
