#include "program_override.h"

#include <windows.h>

#include <map>
#include <string>

const wchar_t* ProgramPath(const wchar_t* variable, const wchar_t* builtIn)
{
    // Read once per variable; the returned pointer stays valid for the whole run.
    static std::map<std::wstring, std::wstring> paths;
    auto found = paths.find(variable);
    if (found == paths.end()) {
        std::wstring path(MAX_PATH, L'\0');
        DWORD length = GetEnvironmentVariableW(variable, &path[0], static_cast<DWORD>(path.size()));
        if (length >= path.size()) {
            path.resize(length);
            length = GetEnvironmentVariableW(variable, &path[0], static_cast<DWORD>(path.size()));
        }
        path.resize(length < path.size() ? length : 0);
        found = paths.emplace(variable, path.empty() ? std::wstring(builtIn) : path).first;
    }
    return found->second.c_str();
}
