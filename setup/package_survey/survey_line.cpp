/*
 * Joins the fields into one line, converts it to UTF-8 and writes the bytes to stdout.
 */
#include "survey_line.h"

#include <windows.h>

#include <cstdio>

void PrintLine(const std::vector<std::wstring>& fields)
{
    std::wstring line;
    for (const std::wstring& field : fields)
        line += (line.empty() ? L"" : L"\t") + field;
    line += L"\n";
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The size includes the terminator, so "ab\n" gives 4 and a text of 3 bytes.
    std::string text(bytes > 0 ? bytes - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, text.data(), bytes, nullptr, nullptr);
    fwrite(text.data(), 1, text.size(), stdout);
}
