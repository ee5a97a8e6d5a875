// Stands in for the sibling program that mode -i starts. It leaves "started.txt" beside
// itself with its own path and the current directory, so a test can tell which copy ran.
#include <windows.h>

#include <cstdio>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t marker[MAX_PATH] = {};
    wcscpy(marker, self);
    wchar_t* slash = wcsrchr(marker, L'\\');
    if (!slash)
        return 1;
    wcscpy(slash + 1, L"started.txt");
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);

    FILE* file = _wfopen(marker, L"w");
    if (!file)
        return 1;
    fwprintf(file, L"%s\n%s\n", self, current);
    fclose(file);
    return 0;
}
