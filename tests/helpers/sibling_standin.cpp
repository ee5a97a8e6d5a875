// Stands in for the sibling program that mode -i starts. It leaves "started.txt" beside
// itself with its own path and the current directory, so a test can tell which copy ran. The
// file is written under another name and then renamed: a test that sees it sees it whole.
#include <windows.h>

#include <cstdio>
#include <string>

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

    char text[3 * MAX_PATH * 2] = {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, (std::wstring(self) + L"\n" + current + L"\n").c_str(), -1,
                                           text, sizeof text, nullptr, nullptr);
    const std::wstring partial = std::wstring(marker) + L".part";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (!file || length <= 0)
        return 1;
    fputs(text, file);
    fclose(file);
    return MoveFileExW(partial.c_str(), marker, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
