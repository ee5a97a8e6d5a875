// Shows what ombrix64 does with a driver package, with ombrix64's own code, on each Windows
// that the kit serves, and which files the package's INFs need.
//
//   package_survey.exe [--running] FOLDER
//
// --running: only for the Windows it runs on, as ombrix64 there would read it.
// One line per finding, its fields separated by tabs, for scripts/tools/check-package.sh:
//   windows  W                            a Windows surveyed, in order
//   read     W  INF  SECTION  COUNT  WINDOWS  WHY
//                                         the models section that ombrix64 reads there and its
//                                         number of hardware IDs; WINDOWS is "yes" when 64-bit
//                                         Windows installs from that section too; WHY says why
//                                         there are none, or why Windows reads none
//   id       INF  ID                      each hardware ID that ombrix64 reads of an INF on some
//                                         Windows, once
//   unlisted W                            ombrix64 refuses the folder as a package (-1)
//   filterinf INF                         the filter INF that -p installs
//   stopped  W  INF                       -i stops at this INF and installs nothing
//   serve    W  ID  INF                   -i serves devices of this ID; INF is the first package
//                                         INF that Windows installs on them, "-" when none does
//   filter   W  ID                        -p tries this filter ID, in this order, until one
//                                         installs
//   first    W  INF  ID                   the cleanup removes stored copies whose first ID is this
//   catalog / source / outside  INF  PATH the files an INF needs (package_files.h)
// It runs ombrix64's routines, which write their lines to the setup log of the Windows folder
// it runs in. Exits with 0, or with 2 when FOLDER is missing.
#include "filter_update.h"
#include "inf_model_walk.h"
#include "inf_reader.h"
#include "package_files.h"
#include "package_inventory.h"
#include "present_device_update.h"
#include "setup_handles.h"
#include "survey_line.h"

#include <windows.h>
#include <setupapi.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The Windows releases whose 64-bit editions the kit serves, as a workstation reports itself.
// Windows 8.1 and 10 report 6.2 to ombrix64 and use its Win7_64 package; Windows 10 is shown at
// its first build and at a current one, since INFs often name a build number.
struct SurveyedWindows {
    std::wstring name;
    SystemVersion version;
};
const SurveyedWindows kServedWindows[] = {
    {L"5.2", {5, 2, 3790, VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS}},
    {L"6.0", {6, 0, 6002, VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS}},
    {L"6.1", {6, 1, 7601, VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS}},
    {L"6.2", {6, 2, 9200, VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS}},
    {L"6.3", {6, 3, 9600, VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS}},
    {L"10.0.10240", {10, 0, 10240, VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS}},
    {L"10.0.26100", {10, 0, 26100, VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS}},
};

// What ombrix64's walk reads of one INF on one Windows, step by step, or why it reads nothing.
struct Reading {
    std::wstring section;
    std::vector<std::wstring> ids;
    bool windowsReadsIt = false;
    std::wstring why;
};

Reading ReadModels(const std::wstring& path, const SystemVersion& version)
{
    InfModelWalk walk;
    if (!walk.Open(path.c_str()))
        return {L"", {}, false, L"not readable as an INF"};
    if (!walk.FindManufacturer())
        return {L"", {}, false, L"no [Manufacturer] line"};
    const std::optional<ModelsSection> models = walk.ChooseModelsSection(version);
    if (!models)
        return {L"", {}, false, L"the first Manufacturer line names no models section of at most 259 characters"};
    Reading reading{models->name, {}, models->WindowsReadsIt(), L""};
    if (!walk.FindFirstModel(models->name)) {
        if (models->WindowsReadsIt())
            reading.why = L"no models in [" + models->name + L"], the section for this Windows";
        else if (models->ForAmd64())
            reading.why = L"for other Windows only (no decoration for amd64 applies here, and [" +
                          models->name + L"] has no models)";
        else
            reading.why = L"no models in [" + models->name + L"], and no decoration for amd64";
        return reading;
    }
    if (!walk.ReadAllHardwareIds(reading.ids)) {
        reading.why = L"model line " + std::to_wstring(reading.ids.size() + 1) +
                      L" has no hardware ID of at most 259 characters";
        reading.ids.clear();
        return reading;
    }
    if (!models->WindowsReadsIt()) {
        reading.why = models->ForAmd64() ? L"no decoration for amd64 applies here: 64-bit Windows reads none of its sections"
                                         : L"none of its models sections is decorated for amd64: 64-bit Windows reads none";
    }
    return reading;
}

std::wstring PackagePath(const wchar_t* name)
{
    return std::wstring(g_driverFolderPath) + name;
}

// -i: the devices whose instance-ID prefix a package INF lists, each with the first INF, in
// package list order, that Windows installs on them: the order in which -i offers them.
void SurveyInstall(const std::wstring& windows, const std::map<std::wstring, Reading>& readings)
{
    InfHardwareIds infIds;
    if (!CollectPackageHardwareIds(infIds)) {
        PrintLine({L"stopped", windows, g_infFileList[infIds.size() - 1]});
        return;
    }
    std::vector<std::wstring> served;
    for (const std::vector<std::wstring>& ids : infIds) {
        for (const std::wstring& id : ids) {
            if (!IsListed(id.c_str(), served))
                served.push_back(id);
        }
    }
    for (const std::wstring& id : served) {
        std::wstring installer = L"-";
        for (size_t i = 0; i < infIds.size(); ++i) {
            const auto reading = readings.find(g_infFileList[i]);
            if (IsListed(id.c_str(), infIds[i]) && reading != readings.end() && reading->second.windowsReadsIt) {
                installer = g_infFileList[i];
                break;
            }
        }
        PrintLine({L"serve", windows, id, installer});
    }
}

// -p: the filter INF's hardware IDs in the order its update tries them, none installing.
void SurveyFilter(const std::wstring& windows)
{
    const wchar_t* filterInf = FindFilterInf();
    if (!filterInf)
        return;
    WalkFilterModels(PackagePath(filterInf).c_str(), [&](const wchar_t* hardwareId) {
        PrintLine({L"filter", windows, hardwareId});
        return false;
    });
}

// The cleanup: the first hardware ID of each package INF, which a stored copy must have to go.
void SurveyCleanup(const std::wstring& windows)
{
    for (int i = 0; i < g_infFileNum; ++i) {
        wchar_t hardwareId[MAX_PATH] = {};
        GetHardwareIDfromINF(PackagePath(g_infFileList[i]).c_str(), hardwareId);
        if (hardwareId[0])
            PrintLine({L"first", windows, g_infFileList[i], hardwareId});
    }
}

std::vector<std::wstring> InfNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    FindHandle find(FindFirstFileW((folder + L"*.inf").c_str(), &found));
    if (!find)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(find.Get(), &found));
    return names;
}

// Each INF's hardware IDs as read on some Windows, each once.
using IdsOfInfs = std::map<std::wstring, std::set<std::wstring>>;

void Survey(const std::wstring& folder, const SurveyedWindows& windows, const std::vector<std::wstring>& infs,
            bool listed, IdsOfInfs& idsOfInfs)
{
    PrintLine({L"windows", windows.name});
    // The modes' own routines read g_systemVersion.
    g_systemVersion = windows.version;
    std::map<std::wstring, Reading> readings;
    for (const std::wstring& name : infs) {
        const Reading reading = ReadModels(folder + name, windows.version);
        PrintLine({L"read", windows.name, name, reading.section, std::to_wstring(reading.ids.size()),
                   reading.windowsReadsIt ? L"yes" : L"no", reading.why});
        idsOfInfs[name].insert(reading.ids.begin(), reading.ids.end());
        readings[name] = reading;
    }
    if (!listed) {
        PrintLine({L"unlisted", windows.name});
        return;
    }
    SurveyInstall(windows.name, readings);
    SurveyFilter(windows.name);
    SurveyCleanup(windows.name);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const bool running = argc == 3 && wcscmp(argv[1], L"--running") == 0;
    if (argc != 2 && !running) {
        fputs("usage: package_survey.exe [--running] FOLDER\n", stderr);
        return 2;
    }
    std::wstring folder = argv[argc - 1];
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        fputs("package_survey: FOLDER is not a folder\n", stderr);
        return 2;
    }
    if (folder.back() != L'\\')
        folder += L'\\';
    const std::vector<std::wstring> infs = InfNames(folder);
    // Listed as ombrix64 lists its package folder: the modes go through that list.
    const bool listed = ListDriverPackage(folder.c_str()) != 0;
    if (const wchar_t* filterInf = listed ? FindFilterInf() : nullptr)
        PrintLine({L"filterinf", filterInf});
    IdsOfInfs idsOfInfs;
    if (running) {
        Survey(folder, {L"this", g_systemVersion}, infs, listed, idsOfInfs);
    } else {
        for (const SurveyedWindows& windows : kServedWindows)
            Survey(folder, windows, infs, listed, idsOfInfs);
    }
    for (const auto& [name, ids] : idsOfInfs) {
        for (const std::wstring& id : ids)
            PrintLine({L"id", name, id});
    }
    for (const std::wstring& name : infs) {
        InfHandle inf(SetupOpenInfFileW((folder + name).c_str(), nullptr, INF_STYLE_WIN4, nullptr));
        if (inf)
            PrintPackageFiles(inf.Get(), name);
    }
    return 0;
}
