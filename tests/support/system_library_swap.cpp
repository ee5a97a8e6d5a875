#include "system_library_swap.h"

#include <windows.h>

SystemLibrarySwap::SystemLibrarySwap(const std::wstring& libraryName, const wchar_t* replacement)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    real_ = std::wstring(system) + L"\\" + libraryName;
    aside_ = real_ + L".kit-aside";
    moved_ = MoveFileW(real_.c_str(), aside_.c_str()) != FALSE;
    if (moved_ && replacement)
        CopyFileW(replacement, real_.c_str(), FALSE);
}

SystemLibrarySwap::~SystemLibrarySwap()
{
    if (!moved_)
        return;
    DeleteFileW(real_.c_str());
    MoveFileW(aside_.c_str(), real_.c_str());
}
