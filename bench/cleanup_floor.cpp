// The stale cleanup's floor: the INF opens and setup-log lines that the cleanup of one INF
// store must do, done the same way, and nothing else.
//
//   cleanup_floor <INF store folder\> <package folder\> <plan file>
//
// The plan names the seeded OEM INFs, one per line, each with the package INF it is a copy of
// or "-" for a foreign one:
//
//   oem12.inf RudModem.inf
//   oem13.inf -
//
// What the cleanup must do for each OEM INF, and what this program therefore does:
// - open the OEM INF itself (SetupOpenInfFileW, INF_STYLE_WIN4) and write the two lines of a
//   read hardware ID; the first OEM INF writes its ID in one more line;
// - open the package INFs in the package's listing order up to the one it is a copy of, or
//   all of them for a foreign INF (every package INF is read afresh for every OEM INF), and
//   write the two lines of each read;
// - write the outcome: two lines for a copy (its INF and PNF removed), one for a foreign INF.
// Each line is written as the setup log requires: time stamp and message formatted as wide
// text, converted to the ANSI code page, the log file made writable, opened for appending,
// written and closed again. Left out, so that they count against the cleanup: the search of
// the store, reading the lines and fields of an opened INF, and deleting INF and PNF files.
#include <windows.h>
#include <setupapi.h>

#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr size_t kLineChars = 2048;
constexpr size_t kLineBytes = 2048;
// Stands in for a read hardware ID: as long as the package's own.
constexpr wchar_t kStandInId[] = L"USB\\VID_0000&PID_0001&MI_00";

struct PlannedInf {
    std::wstring name;
    std::wstring copyOf;  // empty: a foreign INF
};

void WriteLogLine(const wchar_t* format, const wchar_t* text = nullptr)
{
    wchar_t line[kLineChars] = {};
    char bytes[kLineBytes] = {};
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int stamp = _snwprintf(line, kLineChars, L"[%04d/%02d/%02d %02d:%02d:%02d] ", now.wYear, now.wMonth,
                                 now.wDay, now.wHour, now.wMinute, now.wSecond);
    const int message = _snwprintf(line + stamp, kLineChars - stamp - 2, format, text);
    line[stamp + message] = L'\n';
    WideCharToMultiByte(CP_ACP, 0, line, -1, bytes, kLineBytes, nullptr, nullptr);

    wchar_t windowsDir[MAX_PATH] = {};
    wchar_t path[MAX_PATH] = {};
    GetWindowsDirectoryW(windowsDir, MAX_PATH);
    _snwprintf(path, MAX_PATH, L"%s\\%s", windowsDir, L"KIVDriverInstall.LOG");
    _wchmod(path, _S_IREAD | _S_IWRITE);
    FILE* file = _wfopen(path, L"a");
    if (!file)
        return;
    fputs(bytes, file);
    fclose(file);
}

struct Done {
    int opens = 0;
    int lines = 0;
};

// One read of an INF's hardware ID as the cleanup's log shows it: the open and its two lines.
void ReadInf(const std::wstring& path, Done& done)
{
    HINF inf = SetupOpenInfFileW(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    if (inf != INVALID_HANDLE_VALUE)
        SetupCloseInfFile(inf);
    WriteLogLine(L" GetHardwareIDfromINF Close the SetupCloseInfFile");
    WriteLogLine(L" GetHardwareIDfromINF is %s", kStandInId);
    done.opens += 1;
    done.lines += 2;
}

// The package's INF names in the order of its folder's search, as the cleanup tries them.
std::vector<std::wstring> PackageInfs(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*.inf").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool ReadPlan(const wchar_t* path, std::vector<PlannedInf>& plan)
{
    FILE* file = _wfopen(path, L"r");
    if (!file)
        return false;
    char name[MAX_PATH], copyOf[MAX_PATH];
    while (fscanf(file, "%259s %259s", name, copyOf) == 2) {
        PlannedInf entry;
        entry.name.assign(name, name + strlen(name));
        if (strcmp(copyOf, "-") != 0)
            entry.copyOf.assign(copyOf, copyOf + strlen(copyOf));
        plan.push_back(entry);
    }
    fclose(file);
    return true;
}

// How many package INFs the cleanup reads for one OEM INF: up to its original, or all.
size_t PackageReads(const std::vector<std::wstring>& package, const std::wstring& copyOf)
{
    for (size_t i = 0; i < package.size(); ++i) {
        if (_wcsicmp(package[i].c_str(), copyOf.c_str()) == 0)
            return i + 1;
    }
    return package.size();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: cleanup_floor <INF store folder\\> <package folder\\> <plan file>\n");
        return 2;
    }
    const std::wstring store = argv[1];
    const std::wstring packageFolder = argv[2];
    std::vector<PlannedInf> plan;
    if (!ReadPlan(argv[3], plan)) {
        fprintf(stderr, "cleanup_floor: cannot read the plan\n");
        return 2;
    }
    // The plan is read whole before the first open: the measured work is the cleanup's only.
    const std::vector<std::wstring> package = PackageInfs(packageFolder);

    Done done;
    bool first = true;
    for (const PlannedInf& oem : plan) {
        ReadInf(store + oem.name, done);
        if (first) {
            WriteLogLine(L"The Need CompareHardwareId is %s", kStandInId);
            done.lines += 1;
        }
        const size_t reads = PackageReads(package, oem.copyOf);
        for (size_t i = 0; i < reads; ++i)
            ReadInf(packageFolder + package[i], done);
        if (!oem.copyOf.empty()) {
            WriteLogLine(L"Removed INF File Successed");
            WriteLogLine(L"Removed PNF File Successed");
            done.lines += 2;
        } else {
            WriteLogLine(first ? L"CompareHardwareId failed" : L"CompareHardwareId NEXT failed");
            done.lines += 1;
        }
        first = false;
    }
    // The benchmark checks these against the cleanup's own log.
    printf("opens=%d lines=%d\n", done.opens, done.lines);
    return 0;
}
