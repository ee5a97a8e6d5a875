// Writes lines into the setup log through the setup tool's own WriteLog, as a process of its
// own: "log_writer <tag> <count>" writes "<tag> line <i> <padding>" for i = 0 .. count-1.
#include "setup_log.h"

#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const int count = _wtoi(argv[2]);
    // Lines of different lengths, so that one line written over another would show.
    const std::wstring padding(argv[1][0] == L'A' ? 300 : 7, L'.');
    for (int i = 0; i < count; ++i)
        WriteLog(L"%s line %d %s", argv[1], i, padding.c_str());
    return 0;
}
