#include "filter_update.h"

#include "bounded_text.h"
#include "device_install_library.h"
#include "inf_model_walk.h"
#include "package_inventory.h"
#include "setup_log.h"

#include <newdev.h>

namespace {

// Tries each hardware ID of the models section until one installs.
void InstallFirstMatchingId(InfModelWalk& walk, const wchar_t* infPath, UpdateDriverProc update)
{
    do {
        if (!walk.ReadHardwareId()) {
            WriteLog(L"filter Get the Second SetupGetStringField  Open failed,can't find the SetupGetStringField");
            continue;
        }
        WriteLog(L"Filter Need Update the HardWareId is %s", walk.HardwareId());
        // Passing the restart flag keeps the library from asking for a restart itself.
        BOOL restartNeeded = FALSE;
        if (update(nullptr, walk.HardwareId(), infPath, INSTALLFLAG_FORCE, &restartNeeded)) {
            WriteLog(L"Filter Update Successful");
            return;
        }
    } while (walk.NextModel());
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

    InfModelWalk walk;
    if (!walk.Open(infPath)) {
        WriteLog(L"filter SetupOpenInfFile Open failed");
        return false;
    }
    if (!walk.FindManufacturer()) {
        WriteLog(L"filter Get the Manufacturer  Open failed,can't find the Manufacturer");
        return false;
    }
    if (!walk.ReadModelsSectionName()) {
        WriteLog(L"filter Get the First SetupGetStringField  Open failed,can't find the SetupGetStringField");
        return false;
    }
    if (!walk.FindFirstModel()) {
        WriteLog(L"filter Get the SetupFindFirstLine  Open failed,can't find the SetupFindFirstLine");
        return false;
    }
    InstallFirstMatchingId(walk, infPath, entry.update);
    return true;
}
