// The real ombrix64.exe among planted look-alikes: a library named like the device
// installation library and programs named like the sibling, in its own folder, the current
// directory and a PATH folder. Each look-alike leaves a mark when it runs; none may.
#include "setup_tool_kit.h"

#include "file_bytes.h"
#include "filter_flags.h"
#include "folder_snapshot.h"
#include "kit_paths.h"
#include "phantom_device.h"
#include "process.h"
#include "registry_values.h"
#include "setup_log_reader.h"
#include "system_library_swap.h"
#include "temp_dir.h"
#include "wine_dll_override.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const char kModemId[] = "USB\\VID_1D6B&PID_0E01&MI_00";
const char kFilterId[] = "USB\\VID_1D6B&PID_0E01&MI_03";

// Puts a folder in front of this process's PATH, which the programs it starts inherit.
class ScopedPathFolder {
public:
    explicit ScopedPathFolder(const std::wstring& folder)
    {
        wchar_t old[32767] = {};
        hadPath_ = GetEnvironmentVariableW(L"PATH", old, 32767) > 0;
        old_ = old;
        SetEnvironmentVariableW(L"PATH", (folder + L";" + old_).c_str());
    }
    ~ScopedPathFolder() { SetEnvironmentVariableW(L"PATH", hadPath_ ? old_.c_str() : nullptr); }
    ScopedPathFolder(const ScopedPathFolder&) = delete;
    ScopedPathFolder& operator=(const ScopedPathFolder&) = delete;

private:
    std::wstring old_;
    bool hadPath_ = false;
};

class PlantedFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        kit_.AddFile(L"Win7_64", L"kitplant.inf", PackageInf("Modem", kModemId));
        kit_.AddFile(L"Win7_64", L"kitplant.sys", "stand-in driver");
    }
    void TearDown() override { DeleteSetupLog(); }

    std::wstring Folder(int where) const
    {
        return where == kProgramFolder ? kit_.Dir() : where == kCurrentDir ? current_.Path() : pathFolder_.Path();
    }

    static constexpr int kProgramFolder = 0, kCurrentDir = 1, kPathFolder = 2;

    RegistryKeySnapshot flags_{HKEY_LOCAL_MACHINE, kFilterFlagKey};
    FolderSnapshot infStore_{InfStoreDir()};
    FolderSnapshot drivers_{DriversDir()};
    SetupToolKit kit_;
    TempDir current_{L"cwd"};
    TempDir pathFolder_{L"path"};
    ScopedPathFolder path_{pathFolder_.Path()};
};

struct LibraryPlant {
    const char* where;
    int folder;
    bool systemLibrary;  // false: the system directory's copy is taken away, so that a search
                         // by name would go on to the current directory and PATH
};

// Wine prefers its own build of a system library; the override makes it take a file found by
// a search, as Windows does.
TEST_F(PlantedFilesTest, InstallModeNeverLoadsAPlantedInstallationLibrary)
{
    const LibraryPlant cases[] = {
        {"program folder", kProgramFolder, true},
        {"program folder, no system copy", kProgramFolder, false},
        {"current directory, no system copy", kCurrentDir, false},
        {"PATH folder, no system copy", kPathFolder, false},
    };
    ScopedDllOverride nativeFirst(L"ombrix64.exe", L"newdev", L"native,builtin");
    for (const LibraryPlant& c : cases) {
        const std::wstring planted = Folder(c.folder) + L"\\newdev.dll";
        ASSERT_TRUE(CopyFileW(KIT_PLANTED_LIBRARY_DLL, planted.c_str(), FALSE)) << c.where;
        PhantomDevice modem(L"USB\\VID_1D6B&PID_0E01&MI_00\\KITPLANT1", {Widen(kModemId)});
        {
            std::optional<SystemLibrarySwap> away;
            if (!c.systemLibrary) {
                away.emplace(L"newdev.dll", nullptr);
                ASSERT_TRUE(away->Ready()) << c.where;
            }
            EXPECT_EQ(kit_.RunFrom(current_.Path(), L"-i"), 0) << c.where;
        }
        EXPECT_FALSE(FileExists(planted + L".loaded")) << c.where;
        // With the system's library in place, the device got its driver through it.
        EXPECT_EQ(modem.DriverValue(L"InfSection"), c.systemLibrary ? L"Modem" : L"") << c.where;
        RemoveFile(planted);
        RemoveFile(planted + L".loaded");
    }
}

// The filter update of mode -p looks the library up too: without the system's copy it fails
// with the system's "module not found" and loads none of the three planted ones.
TEST_F(PlantedFilesTest, PreInstallModeNeverLoadsAPlantedInstallationLibrary)
{
    kit_.AddFile(L"Win7_64", L"Pellorad.inf", PackageInf("Filter", kFilterId));
    std::vector<std::wstring> planted;
    for (int folder : {kProgramFolder, kCurrentDir, kPathFolder}) {
        planted.push_back(Folder(folder) + L"\\newdev.dll");
        ASSERT_TRUE(CopyFileW(KIT_PLANTED_LIBRARY_DLL, planted.back().c_str(), FALSE));
    }
    ScopedDllOverride nativeFirst(L"ombrix64.exe", L"newdev", L"native,builtin");
    {
        SystemLibrarySwap away(L"newdev.dll", nullptr);
        ASSERT_TRUE(away.Ready());
        EXPECT_EQ(kit_.RunFrom(current_.Path(), L"-p"), 0);
    }

    Lines lines;
    ASSERT_TRUE(SplitSetupLog(ReadSetupLog(), lines));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        " fileter Drivers UpdateInstall: Load newdev.dll fail,error code 0x0000007E"),
              lines.end());
    for (const std::wstring& library : planted)
        EXPECT_FALSE(FileExists(library + L".loaded")) << Narrow(library);
}

// The sibling beside the tool runs, started from the tool's current directory; the
// look-alikes in the current directory and on PATH never do.
TEST_F(PlantedFilesTest, OnlyTheSiblingBesideTheToolIsStarted)
{
    for (int folder : {kProgramFolder, kCurrentDir, kPathFolder})
        ASSERT_TRUE(CopyFileW(KIT_SIBLING_STANDIN_EXE, (Folder(folder) + L"\\TarnixDevice70.exe").c_str(), FALSE));

    EXPECT_EQ(kit_.RunFrom(current_.Path(), L"-i"), 0);

    // The tool starts one program: once the real one has left its mark, no other can follow.
    ASSERT_TRUE(WaitForFile(kit_.Dir() + L"\\started.txt", kHangGuardMs));
    EXPECT_EQ(ReadBytes(kit_.Dir() + L"\\started.txt"),
              Narrow(kit_.Dir() + L"\\TarnixDevice70.exe\n" + current_.Path() + L"\n"));
    EXPECT_FALSE(FileExists(current_ / L"started.txt"));
    EXPECT_FALSE(FileExists(pathFolder_ / L"started.txt"));
}

// Without a sibling beside the tool nothing is started, whatever lies elsewhere.
TEST_F(PlantedFilesTest, LookAlikeSiblingsAloneAreNeverStarted)
{
    for (int folder : {kCurrentDir, kPathFolder})
        ASSERT_TRUE(CopyFileW(KIT_SIBLING_STANDIN_EXE, (Folder(folder) + L"\\TarnixDevice70.exe").c_str(), FALSE));

    EXPECT_EQ(kit_.RunFrom(current_.Path(), L"-i"), 0);

    EXPECT_FALSE(WaitForFile(current_ / L"started.txt", 1500));
    EXPECT_FALSE(FileExists(pathFolder_ / L"started.txt"));
}

}  // namespace
