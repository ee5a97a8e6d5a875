/*
 * Finds the driver update function at run time by loading newdev.dll under its full system path;
 * each failing step leaves its reason in the thread's last error, which FindUpdateDriverEntry
 * copies into the result.
 */
#include "device_install_library.h"

#include "bounded_text.h"

namespace {

HMODULE LoadSystemLibrary(const wchar_t* name)
{
    wchar_t systemDir[MAX_PATH] = {};
    wchar_t path[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(systemDir, MAX_PATH);
    // GetSystemDirectoryW returns 0 on failure and the size it needs when the buffer is too small;
    // either way systemDir holds no usable path.
    if (length == 0 || length >= MAX_PATH || !SystemLibraryPath(path, systemDir, name)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    return LoadLibraryW(path);
}

}  // namespace

bool SystemLibraryPath(wchar_t (&path)[MAX_PATH], const wchar_t* systemDir, const wchar_t* name)
{
    if (CopyText(path, systemDir) && AppendText(path, L"\\") && AppendText(path, name))
        return true;
    // A refused append leaves the earlier pieces in place, so they are cleared here.
    path[0] = L'\0';
    return false;
}

UpdateDriverEntry FindUpdateDriverEntry()
{
    HMODULE library = LoadSystemLibrary(L"newdev.dll");
    if (!library)
        return {UpdateDriverEntry::Status::NoLibrary, nullptr, GetLastError()};
    SetLastError(ERROR_PROC_NOT_FOUND);  // not every loader sets it when the name is missing
    auto update = reinterpret_cast<UpdateDriverProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "UpdateDriverForPlugAndPlayDevicesW")));
    if (!update)
        return {UpdateDriverEntry::Status::NoFunction, nullptr, GetLastError()};
    return {UpdateDriverEntry::Status::Found, update, ERROR_SUCCESS};
}
