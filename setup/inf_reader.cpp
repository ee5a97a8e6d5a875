#include "inf_reader.h"

#include "bounded_text.h"
#include "inf_model_walk.h"
#include "package_inventory.h"
#include "setup_log.h"

#include <cwchar>

namespace {

// Closes the INF before the step's message, as every outcome of the read does.
void CloseAndLog(InfModelWalk& walk, const wchar_t* message)
{
    walk.Close();
    WriteLog(message);
}

}  // namespace

void GetHardwareIDfromINF(const wchar_t* infPath, wchar_t (&hardwareId)[MAX_PATH])
{
    InfModelWalk walk;
    if (!walk.Open(infPath)) {
        WriteLog(L"INVALID_HANDLE_VALUE is NULL for GetHardwareIDfromINF");
        return;
    }
    if (!walk.FindManufacturer())
        return CloseAndLog(walk, L" GetHardwareIDfromINF Find the Manufacturer Failed");
    const std::optional<ModelsSection> models = walk.ChooseModelsSection(g_systemVersion);
    if (!models)
        return CloseAndLog(walk, L" GetHardwareIDfromINF Find the Manufacturer First Failed");
    if (!walk.FindFirstModel(models->name))
        return CloseAndLog(walk, L" GetHardwareIDfromINF Get The Buffer  Failed");
    if (!walk.ReadHardwareId())
        return CloseAndLog(walk, L" GetHardwareIDfromINF Find the Manufacturer Second Failed");

    CloseAndLog(walk, L" GetHardwareIDfromINF Close the SetupCloseInfFile");
    CopyText(hardwareId, walk.HardwareId());  // both hold MAX_PATH characters
    WriteLog(L" GetHardwareIDfromINF is %s", hardwareId);
}

int CompareHardwareId(const wchar_t* hardwareId)
{
    if (hardwareId[0] == L'\0')
        return 0;
    for (int i = 0; i < g_infFileNum; ++i) {
        wchar_t path[MAX_PATH] = {};
        if (!JoinPath(path, g_driverFolderPath, g_infFileList[i])) {
            WriteLog(L"CompareHardwareId: the path of %s is too long, not read", g_infFileList[i]);
            continue;
        }
        wchar_t packageId[MAX_PATH] = {};
        GetHardwareIDfromINF(path, packageId);
        if (wcscmp(hardwareId, packageId) == 0)
            return 1;
    }
    return 0;
}

bool GetAllHardwareIDsFromINF(const wchar_t* infName, std::vector<std::wstring>& ids)
{
    if (infName == nullptr || infName[0] == L'\0')
        return false;
    wchar_t path[MAX_PATH] = {};
    if (!JoinPath(path, g_driverFolderPath, infName))
        return false;

    InfModelWalk walk;
    if (!walk.Open(path) || !walk.FindManufacturer())
        return false;
    const std::optional<ModelsSection> models = walk.ChooseModelsSection(g_systemVersion);
    if (!models)
        return false;
    if (!walk.FindFirstModel(models->name)) {
        // Decorated for x64 Windows, but with no models for this release: the INF is meant for
        // other Windows, and Windows here installs nothing from it. The package's other INFs
        // are meant for this one.
        return models->ForAmd64();
    }
    return walk.ReadAllHardwareIds(ids);
}
