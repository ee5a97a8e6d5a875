#include "switch_log.h"

#include "bounded_text.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kMessageBytes = 2048;
constexpr char kSwitchLogName[] = "\\KivEject.txt";

FILE* g_switchLog = nullptr;

}  // namespace

bool BuildSwitchLogPath(char (&path)[MAX_PATH], const char* windowsDir)
{
    if (CopyText(path, windowsDir) && AppendText(path, kSwitchLogName))
        return true;
    path[0] = '\0';
    return false;
}

bool OpenSwitchLog(const char* path)
{
    if (!path)
        return false;
    CloseSwitchLog();
    // Text mode: each line feed reaches the file as CR LF.
    g_switchLog = fopen(path, "w+");
    return g_switchLog != nullptr;
}

void WriteSwitchLog(const char* format, ...)
{
    char message[kMessageBytes] = {};
    SYSTEMTIME now;
    GetLocalTime(&now);

    va_list args;
    va_start(args, format);
    // At most kMessageBytes - 1 bytes: the last byte of the zero-filled buffer stays the end.
    _vsnprintf(message, kMessageBytes - 1, format, args);
    va_end(args);

    if (!g_switchLog)
        return;
    // Hour, second, millisecond: log readers expect no minute field.
    fprintf(g_switchLog, "%d/%d/%d/%d:%d:%d:%s", now.wYear, now.wMonth, now.wDay, now.wHour,
            now.wSecond, now.wMilliseconds, message);
}

void CloseSwitchLog()
{
    if (!g_switchLog)
        return;
    fclose(g_switchLog);
    g_switchLog = nullptr;
}
