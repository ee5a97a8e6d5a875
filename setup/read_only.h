#pragma once

#include <windows.h>

// A read-only file cannot be deleted or overwritten: clear the attribute first.
inline void ClearReadOnly(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
}
