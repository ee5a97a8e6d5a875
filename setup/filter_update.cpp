#include "filter_update.h"

#include "ascii_case.h"
#include "bounded_text.h"
#include "device_install_library.h"
#include "handles.h"
#include "package_inventory.h"
#include "setup_log.h"

#include <newdev.h>

namespace {

constexpr DWORD kFieldChars = MAX_PATH;

// Tries each hardware ID of the models section until one installs.
void InstallFirstMatchingId(INFCONTEXT line, const wchar_t* infPath, UpdateDriverProc update)
{
    do {
        wchar_t hardwareId[kFieldChars] = {};
        if (!SetupGetStringFieldW(&line, 2, hardwareId, kFieldChars, nullptr)) {
            WriteLog(L"filter Get the Second SetupGetStringField  Open failed,can't find the SetupGetStringField");
            continue;
        }
        UpperCaseAscii(hardwareId);
        WriteLog(L"Filter Need Update the HardWareId is %s", hardwareId);
        // Passing the restart flag keeps the library from asking for a restart itself.
        BOOL restartNeeded = FALSE;
        if (update(nullptr, hardwareId, infPath, INSTALLFLAG_FORCE, &restartNeeded)) {
            WriteLog(L"Filter Update Successful");
            return;
        }
    } while (SetupFindNextLine(&line, &line));
}

}  // namespace

bool UpdateFilterDriver(const wchar_t* infName)
{
    if (!infName || !*infName)
        return false;
    // A path that does not fit stays empty, and the INF then fails to open.
    wchar_t infPath[MAX_PATH] = {};
    JoinPath(infPath, g_driverFolderPath, infName);

    const UpdateDriverEntry entry = FindUpdateDriverEntry();
    if (entry.status == UpdateDriverEntry::Status::NoLibrary) {
        WriteLog(L" fileter Drivers UpdateInstall: Load newdev.dll fail,error code 0x%08X", entry.error);
        return false;
    }
    if (entry.status == UpdateDriverEntry::Status::NoFunction) {
        WriteLog(L"filter UpdateDriverForPlugAndPlayDevicesProto load failed,error code 0x%08X", entry.error);
        return false;
    }

    InfHandle inf(SetupOpenInfFileW(infPath, nullptr, INF_STYLE_WIN4, nullptr));
    if (!inf) {
        WriteLog(L"filter SetupOpenInfFile Open failed");
        return false;
    }
    INFCONTEXT line;
    if (!SetupFindFirstLineW(inf.Get(), L"Manufacturer", nullptr, &line)) {
        WriteLog(L"filter Get the Manufacturer  Open failed,can't find the Manufacturer");
        return false;
    }
    wchar_t modelsSection[kFieldChars] = {};
    if (!SetupGetStringFieldW(&line, 1, modelsSection, kFieldChars, nullptr)) {
        WriteLog(L"filter Get the First SetupGetStringField  Open failed,can't find the SetupGetStringField");
        return false;
    }
    if (!SetupFindFirstLineW(inf.Get(), modelsSection, nullptr, &line)) {
        WriteLog(L"filter Get the SetupFindFirstLine  Open failed,can't find the SetupFindFirstLine");
        return false;
    }
    InstallFirstMatchingId(line, infPath, entry.update);
    return true;
}
