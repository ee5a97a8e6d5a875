// The real ombrix64.exe in folders with awkward names: blanks and characters outside the
// ANSI code page, and texts that look like format directives in folder, file and hardware-ID
// names. Every mode runs end to end; such texts reach the log as plain text.
#include "setup_tool_kit.h"

#include "file_bytes.h"
#include "filter_flags.h"
#include "folder_snapshot.h"
#include "kit_paths.h"
#include "phantom_device.h"
#include "process.h"
#include "registry_values.h"
#include "setup_log_reader.h"
#include "temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const Lines kRunStart = {"Begin To Install Driver", "The Install Mode is", "The Current System is 1",
                         "The Install version is 5"};

Lines With(Lines lines, const Lines& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

bool Contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class OddFolderTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteSetupLog(); }
    void TearDown() override { DeleteSetupLog(); }

    Lines Log() const { return SetupLogMessages(); }

    RegistryKeySnapshot flags_{HKEY_LOCAL_MACHINE, kFilterFlagKey};
    FolderSnapshot infStore_{InfStoreDir()};
    FolderSnapshot drivers_{DriversDir()};
};

const char kModemId[] = "USB\\VID_1D6B&PID_0E11&MI_00";
const char kFilterId[] = "USB\\VID_1D6B&PID_0E11&MI_03";

// "Kit Ordner ü 测试": the log is written in the ANSI code page, which has ü but no Chinese.
TEST_F(OddFolderTest, EveryModeWorksInAFolderWithBlanksAndNonAnsiCharacters)
{
    ASSERT_EQ(GetACP(), 1252u) << "the expected log bytes are those of code page 1252";
    const std::wstring folder = L"Kit Ordner \u00FC \u6D4B\u8BD5";
    SetupToolKit kit(folder);
    const std::string ansiFolder = "Kit Ordner \xFC ??";
    const std::string kitInLog = Narrow(kit.Dir().substr(0, kit.Dir().size() - folder.size())) + ansiFolder;
    kit.AddFile(L"Win7_64", L"kitodd.inf", PackageInf("Modem", kModemId));
    kit.AddFile(L"Win7_64", L"kitodd.sys", "stand-in odd driver");
    ASSERT_TRUE(CopyFileW(KIT_SIBLING_STANDIN_EXE, (kit.Dir() + L"\\TarnixDevice70.exe").c_str(), FALSE));
    PhantomDevice filterNode(L"USB\\VID_1D6B&PID_0E11&MI_03\\KITODD1", {Widen(kFilterId)});
    PhantomDevice modem(L"USB\\VID_1D6B&PID_0E11&MI_00\\KITODD1", {Widen(kModemId)});
    auto packageStart = [](int infs) {
        return Lines{"The Current folder have include inf num is " + std::to_string(infs),
                     "The Current folder have include sys num  is 1", "SearchAndDelOemFile begin",
                     "NOT Search the File Handle", "SearchAndDelOemFile end"};
    };

    EXPECT_EQ(kit.Run(L"-c"), 0);
    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), kRunStart));

    DeleteSetupLog();
    TempDir current(L"odd cwd");
    EXPECT_EQ(kit.RunFrom(current.Path(), L"-i"), 0);
    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), With(kRunStart, packageStart(1))));
    // The sibling in the odd folder ran, from the tool's current directory; it writes UTF-8.
    ASSERT_TRUE(WaitForFile(kit.Dir() + L"\\started.txt", kHangGuardMs));
    EXPECT_EQ(ReadBytes(kit.Dir() + L"\\started.txt"),
              Narrow(kit.Dir() + L"\\TarnixDevice70.exe\n" + current.Path() + L"\n"));
    EXPECT_EQ(modem.DriverValue(L"InfSection"), L"Modem");

    // The filter INF joins the package only now: Wine's update call reports success for any
    // INF, so in mode -i it could take the modem's turn.
    kit.AddFile(L"Win7_64", L"Pellorad.inf", PackageInf("Filter", kFilterId));
    DeleteSetupLog();
    EXPECT_EQ(kit.Run(L"-p"), 0);
    const Lines lines = Log();
    const Lines preInstallStart =
        With(With(kRunStart, packageStart(2)),
             {"The Need Copy SYS File is " + kitInLog + "\\Win7_64\\kitodd.sys", "CreateSemaphore is ok"});
    ASSERT_GE(lines.size(), preInstallStart.size());
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + preInstallStart.size()), preInstallStart);
    EXPECT_TRUE(Contains(lines, "Driver Install Success,Set the Filter Enable"));
    EXPECT_EQ(ReadBytes(DriversDir() + L"\\kitodd.sys"), "stand-in odd driver");
    EXPECT_EQ(ReadBytes(InfStoreDir() + L"\\kitodd.inf"), PackageInf("Modem", kModemId));
    EXPECT_EQ(filterNode.DriverValue(L"InfSection"), L"Filter");
    EXPECT_TRUE(RegistryValueIs(HKEY_LOCAL_MACHINE, kFilterFlagKey, L"NeedShift", REG_SZ, "1"));
    EXPECT_TRUE(RegistryValueIs(HKEY_LOCAL_MACHINE, kFilterFlagKey, L"DriverState", REG_SZ, "1"));

    DeleteSetupLog();
    EXPECT_EQ(kit.Run(L"-u"), 0);
    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), With(kRunStart, packageStart(2))));
    EXPECT_FALSE(FileExists(DriversDir() + L"\\kitodd.sys"));
    EXPECT_TRUE(RegistryValueIs(HKEY_LOCAL_MACHINE, kFilterFlagKey, L"NeedShift", REG_SZ, "0"));
}

// Texts shaped like format directives, in every outside text that reaches the log: the folder
// of the tool, a package SYS name, a hardware ID in the package, the filter INF and an OEM
// copy in the INF store. They come out as written, and no directive is ever run.
TEST_F(OddFolderTest, FormatDirectivesInNamesAndIdsAreLoggedLiterally)
{
    const std::string directives = "%s%n%x%%";
    SetupToolKit kit(L"Kit " + Widen(directives));
    const std::string modemId = "USB\\VID_1D6B&PID_0E21&MI_00&" + directives;
    const std::string filterId = "USB\\VID_1D6B&PID_0E21&MI_03&" + directives;
    const std::wstring sysName = L"k" + Widen(directives) + L".sys";
    kit.AddFile(L"Win7_64", L"kitfmt.inf", PackageInf("Modem", modemId));
    kit.AddFile(L"Win7_64", L"Pellorad.inf", PackageInf("Filter", filterId));
    kit.AddFile(L"Win7_64", sysName, "stand-in format driver");
    const std::wstring oemCopy = InfStoreDir() + L"\\oem" + Widen(directives) + L".inf";
    WriteBytes(oemCopy, PackageInf("Modem", modemId));
    WriteBytes(InfStoreDir() + L"\\oem" + Widen(directives) + L".PNF", "pnf");

    EXPECT_EQ(kit.Run(L"-p"), 0);

    const Lines lines = Log();
    const std::string upperModem = "USB\\VID_1D6B&PID_0E21&MI_00&%S%N%X%%";
    const Lines literal = {" GetHardwareIDfromINF is " + upperModem, "The Need CompareHardwareId is " + upperModem,
                           "Removed INF File Successed", "Removed PNF File Successed",
                           "The Need Copy SYS File is " + Narrow(kit.Dir() + L"\\Win7_64\\" + sysName),
                           "Filter Need Update the HardWareId is USB\\VID_1D6B&PID_0E21&MI_03&%S%N%X%%",
                           "Driver Install Success,Set the Filter Enable"};
    for (const std::string& line : literal)
        EXPECT_TRUE(Contains(lines, line)) << line;
    EXPECT_FALSE(FileExists(oemCopy));
    EXPECT_EQ(ReadBytes(DriversDir() + L"\\" + sysName), "stand-in format driver");

    // A package name too long for the list is named in the refusal, as written.
    DeleteSetupLog();
    const std::wstring longName = L"k" + Widen(directives) + std::wstring(17, L'k') + L".inf";
    ASSERT_EQ(longName.size(), 30u);
    kit.AddFile(L"Win7_64", longName, PackageInf("Modem", modemId));
    EXPECT_EQ(kit.Run(L"-u"), -1);
    const Lines refused = Log();
    EXPECT_TRUE(Contains(refused, "GetWindowsDriverList: the name " + Narrow(longName) +
                                      " is too long for the package list"));
}

}  // namespace
