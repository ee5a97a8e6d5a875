#include "setup_log.h"

#include "bounded_text.h"
#include "handles.h"

#include <windows.h>

#include <sys/stat.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <io.h>

namespace {

constexpr size_t kLineChars = 2048;  // wide line: stamp, message, line feed, terminator
constexpr size_t kLineBytes = 2048;  // the same line in the ANSI code page
constexpr size_t kStampChars = 22;   // "[yyyy/mm/dd hh:mm:ss] "
constexpr DWORD kTurnWaitMs = 200;   // how long a writer waits for another one to finish its line
constexpr DWORD kTurnByteHigh = 0x40000000;  // the turn byte lies far beyond any real log's end

// Drops the last message character before the line feed; a surrogate pair goes whole.
void DropLastMessageChar(wchar_t* line, size_t& length)
{
    if (length <= kStampChars + 1)
        return;
    size_t cut = length - 2;  // index of the last message character
    if (cut > kStampChars && IS_LOW_SURROGATE(line[cut]) && IS_HIGH_SURROGATE(line[cut - 1]))
        --cut;
    line[cut] = L'\n';
    line[cut + 1] = L'\0';
    length = cut + 1;
}

// Formats stamp + message + line feed. A message too long for the line is cut.
size_t FormatLine(wchar_t (&line)[kLineChars], const wchar_t* format, va_list args)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    _snwprintf(line, kStampChars + 1, L"[%04d/%02d/%02d %02d:%02d:%02d] ", now.wYear, now.wMonth,
               now.wDay, now.wHour, now.wMinute, now.wSecond);

    const size_t room = kLineChars - kStampChars - 2;  // keep space for line feed and terminator
    _vsnwprintf(line + kStampChars, room, format, args);
    line[kStampChars + room] = L'\0';  // _vsnwprintf leaves a cut text unterminated
    size_t length = wcslen(line);
    if (length > kStampChars && IS_HIGH_SURROGATE(line[length - 1]))
        line[--length] = L'\0';
    // A line break inside the message would split the line: a hardware ID read from a damaged
    // INF can hold one.
    for (size_t i = kStampChars; i < length; ++i) {
        if (line[i] == L'\r' || line[i] == L'\n')
            line[i] = L'?';
    }
    line[length++] = L'\n';
    line[length] = L'\0';
    return length;
}

// Converts to the ANSI code page, cutting the message until the bytes fit.
bool ToAnsi(wchar_t (&line)[kLineChars], size_t length, char (&bytes)[kLineBytes])
{
    for (;;) {
        const int needed = WideCharToMultiByte(CP_ACP, 0, line, -1, nullptr, 0, nullptr, nullptr);
        if (needed <= 0)
            return false;
        if (static_cast<size_t>(needed) <= kLineBytes)
            break;
        // Each character gives at least one byte: dropping the excess converges quickly.
        for (size_t excess = needed - kLineBytes; excess > 0 && length > kStampChars + 1; --excess)
            DropLastMessageChar(line, length);
        if (length <= kStampChars + 1)
            break;
    }
    return WideCharToMultiByte(CP_ACP, 0, line, -1, bytes, kLineBytes, nullptr, nullptr) > 0;
}

// A Windows directory that cannot be read leaves no path: the line would otherwise go to
// "\KIVDriverInstall.LOG" in the root of the current drive.
bool SetupLogPath(wchar_t (&path)[MAX_PATH])
{
    wchar_t windowsDir[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windowsDir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    return BuildSetupLogPath(path, windowsDir);
}

// Writers of the log take turns through a lock on one byte far beyond its end, which no write
// touches. The lock belongs to the open file, so it orders the threads of this process as well
// as other setup tools. A turn held for good, by another process or by a thread that ended
// while writing, is waited out only for a while; the line is then written all the same.
class LogTurn {
public:
    explicit LogTurn(HANDLE file) : file_(file)
    {
        overlapped_.OffsetHigh = kTurnByteHigh;
        const DWORD start = GetTickCount();
        while (!LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped_)) {
            if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount() - start >= kTurnWaitMs)
                return;
            Sleep(1);
        }
        taken_ = true;
    }
    ~LogTurn()
    {
        if (taken_)
            UnlockFileEx(file_, 0, 1, 0, &overlapped_);
    }
    LogTurn(const LogTurn&) = delete;
    LogTurn& operator=(const LogTurn&) = delete;

private:
    HANDLE file_;
    OVERLAPPED overlapped_ = {};
    bool taken_ = false;
};

// Appends the line at the end of the log in one write, its line feed written as CR LF as a
// text-mode stream would. A log that cannot be opened loses the line, silently.
//
// The handle may append but not write in place (FILE_GENERIC_WRITE without FILE_WRITE_DATA
// keeps FILE_APPEND_DATA): the system puts every write at the end of the file as it is at that
// moment. A writer that found the end and then stalled, or one that wrote without its turn,
// can therefore never land on a line that another writer put there meanwhile. GENERIC_READ is
// there for the turn: LockFileEx is documented to need GENERIC_READ or GENERIC_WRITE on the
// handle, and GENERIC_WRITE would bring FILE_WRITE_DATA back.
constexpr DWORD kLogAccess = GENERIC_READ | (FILE_GENERIC_WRITE & ~FILE_WRITE_DATA);

void AppendLine(const wchar_t* path, const char (&bytes)[kLineBytes])
{
    char text[kLineBytes + 1];
    const size_t length = strlen(bytes);  // the converted line ends with its line feed
    memcpy(text, bytes, length - 1);
    text[length - 1] = '\r';
    text[length] = '\n';

    const UniqueHandle file(CreateFileW(path, kLogAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    const LogTurn turn(file.Get());
    DWORD written = 0;
    WriteFile(file.Get(), text, static_cast<DWORD>(length + 1), &written, nullptr);
}

}  // namespace

bool BuildSetupLogPath(wchar_t (&path)[MAX_PATH], const wchar_t* windowsDir)
{
    if (CopyText(path, windowsDir) && AppendText(path, L"\\") && AppendText(path, kSetupLogName))
        return true;
    path[0] = L'\0';
    return false;
}

void WriteLog(const wchar_t* format, ...)
{
    wchar_t line[kLineChars] = {};
    char bytes[kLineBytes] = {};

    va_list args;
    va_start(args, format);
    const size_t length = FormatLine(line, format, args);
    va_end(args);
    if (!ToAnsi(line, length, bytes))
        return;

    wchar_t path[MAX_PATH] = {};
    if (!SetupLogPath(path))
        return;
    _wchmod(path, _S_IREAD | _S_IWRITE);  // a read-only log is made writable, not skipped
    AppendLine(path, bytes);
}
