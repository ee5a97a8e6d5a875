#pragma once

#include <cstddef>
#include <cstring>

// Appends text to the zero-terminated text in target. Refuses, and leaves target as it was,
// when the result with its terminator would not fit: a path is never cut into the name of
// another file.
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
