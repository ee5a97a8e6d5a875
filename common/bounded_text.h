#pragma once

#include <cstddef>
#include <cstring>
#include <cwchar>

// Text in fixed buffers. Every function refuses, and leaves the buffer as it was, when the
// result with its terminator would not fit: a path is never cut into the name of another file.

template <size_t N>
bool CopyText(wchar_t (&target)[N], const wchar_t* text)
{
    const size_t length = wcslen(text);
    if (length >= N)
        return false;
    wmemcpy(target, text, length + 1);
    return true;
}

template <size_t N>
bool CopyText(char (&target)[N], const char* text)
{
    const size_t length = strlen(text);
    if (length >= N)
        return false;
    memcpy(target, text, length + 1);
    return true;
}

template <size_t N>
bool AppendText(wchar_t (&target)[N], const wchar_t* text)
{
    const size_t used = wcsnlen(target, N);
    const size_t length = wcslen(text);
    if (used + length >= N)
        return false;
    wmemcpy(target + used, text, length + 1);
    return true;
}

template <size_t N>
bool AppendText(char (&target)[N], const char* text)
{
    const size_t used = strnlen(target, N);
    const size_t length = strlen(text);
    if (used + length >= N)
        return false;
    memcpy(target + used, text, length + 1);
    return true;
}

// target = directory (ending in a backslash) followed by a bare file name.
template <size_t N>
bool JoinPath(wchar_t (&target)[N], const wchar_t* directory, const wchar_t* name)
{
    const size_t dirLength = wcslen(directory);
    const size_t nameLength = wcslen(name);
    if (dirLength + nameLength >= N)
        return false;
    wmemcpy(target, directory, dirLength);
    wmemcpy(target + dirLength, name, nameLength + 1);
    return true;
}
