// Stands in for the sibling program that mode -i starts, and misbehaves as the file
// "behaviour.txt" beside it says: "exit" ends at once with code 7, "kill" ends itself
// abruptly, "stay" runs until it is killed. Before that it leaves "started.txt" beside
// itself with its process id.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring BesideMe(const wchar_t* name)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.rfind(L'\\') + 1) + name;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    char behaviour[16] = {};
    if (FILE* file = _wfopen(BesideMe(L"behaviour.txt").c_str(), L"rb")) {
        fread(behaviour, 1, sizeof behaviour - 1, file);
        fclose(file);
    }
    if (FILE* file = _wfopen(BesideMe(L"started.txt").c_str(), L"wb")) {
        fprintf(file, "%lu", GetCurrentProcessId());
        fclose(file);
    }
    if (strcmp(behaviour, "kill") == 0)
        TerminateProcess(GetCurrentProcess(), 9);
    if (strcmp(behaviour, "stay") == 0)
        Sleep(INFINITE);
    return 7;
}
