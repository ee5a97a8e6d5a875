/*
 * Turns the argument text into a mode and runs the setup steps for it. RunSetup matches the
 * switch, checks the Windows version and gets the driver paths; every mode but the check then
 * reads the driver list and goes through the cleanup steps before its routine runs. A failure up
 * to the driver list returns -1. The results of the cleanup and of the mode routine are not used,
 * so the exit code is 0 from there on.
 */
#include "setup_entry.h"

#include "bounded_text.h"
#include "device_removal.h"
#include "driver_files.h"
#include "install_version.h"
#include "oem_cleanup.h"
#include "package_inventory.h"
#include "preinstall.h"
#include "present_device_update.h"
#include "setup_log.h"

#include <cstdio>
#include <cwchar>

DWORD g_mainThreadId;

namespace {

constexpr wchar_t kVersionText[] = L"1.0.0 20111229";

struct ModeSwitch {
    wchar_t text[3];  // the switch and its terminator: all three characters must match
    InstallMode mode;
};

constexpr ModeSwitch kSwitches[] = {
    {L"-i", InstallMode::Install},
    {L"-u", InstallMode::Uninstall},
    {L"-c", InstallMode::Check},
    {L"-p", InstallMode::PreInstall},
};

void ShowVersionBox()
{
    wchar_t text[MAX_PATH] = {};
    // The limit of MAX_PATH - 1 leaves the last zero of the cleared buffer in place as terminator.
    _snwprintf(text, MAX_PATH - 1, L"Version: %s", kVersionText);
    MessageBoxW(nullptr, text, L"Version", MB_OK);
}

void RunModeRoutine(InstallMode mode)
{
    switch (mode) {
    case InstallMode::Install:
        InstallPresentDevices();
        break;
    case InstallMode::Uninstall:
        UninstallDevices();
        break;
    case InstallMode::PreInstall:
        InstallWatchDogWorkItem();
        break;
    // The check has no routine: its work is the version and path queries that RunSetup has already
    // made.
    case InstallMode::Check:
    case InstallMode::None:
        break;
    }
}

}  // namespace

InstallMode MatchInstallMode(const wchar_t* argumentText)
{
    for (const ModeSwitch& candidate : kSwitches) {
        // The third character compared is the terminator, so "-i" matches while "-ix" and "-i " do
        // not.
        if (wcsncmp(argumentText, candidate.text, 3) == 0)
            return candidate.mode;
    }
    return InstallMode::None;
}

int RunSetup(const wchar_t* argumentText)
{
    // An argument text that does not fit can never be a switch: it is turned away as unknown.
    wchar_t arguments[MAX_PATH] = {};
    g_driverFolderPath[0] = L'\0';
    CopyText(arguments, argumentText);

    WriteLog(L"Begin To Install Driver");
    // Must be set before the mode routine runs, since the pre-install posts its completion to this
    // id. RunSetup therefore has to run on the thread that waits for that message.
    g_mainThreadId = GetCurrentThreadId();

    const InstallMode mode = MatchInstallMode(arguments);
    if (mode == InstallMode::None) {
        ShowVersionBox();
        return 0;
    }
    WriteLog(L"The Install Mode is");
    WriteLog(L"The Current System is %d", 1);

    const int installVersion = QueryInstallVersion();
    WriteLog(L"The Install version is %d", installVersion);
    if (installVersion == kInstallVersionUnknown) {
        WriteLog(L"Get the Unknow Win Version");
        return -1;
    }
    if (!GetWindowsDriverPaths()) {
        WriteLog(L"Get the Windows Driver INF Path Failed,Now Return");
        return -1;
    }
    if (mode != InstallMode::Check) {
        if (!GetWindowsDriverList(installVersion)) {
            WriteLog(L"Get the Windows Driver List  Failed,Now Return");
            return -1;
        }
        WriteLog(L"SearchAndDelOemFile begin");
        SearchAndDelOemFile();
        WriteLog(L"SearchAndDelOemFile end");
        DeleteDriverSysFiles();
    }
    RunModeRoutine(mode);
    return 0;
}
