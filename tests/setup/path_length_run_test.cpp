// The real ombrix64.exe in folders so deep that the paths it joins run to 259, 260 and 261
// characters (before the terminator): the longest that fits works, longer ones are refused
// before anything is touched, and a file at the name a cut path would reach stays as it is.
#include "setup_tool_kit.h"

#include "file_bytes.h"
#include "filter_flags.h"
#include "folder_snapshot.h"
#include "kit_paths.h"
#include "process.h"
#include "registry_values.h"
#include "setup_log_reader.h"
#include "temp_dir.h"
#include "wine_version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr size_t kLongestPath = MAX_PATH - 1;
constexpr size_t kLengths[] = {kLongestPath, kLongestPath + 1, kLongestPath + 2};

std::wstring Long(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

class DeepKitTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteSetupLog(); }
    void TearDown() override { DeleteSetupLog(); }

    // A copy of the tool in a folder below the kit, `length` characters long; its path
    // relative to the kit goes to `relative`.
    std::wstring DeepTool(size_t length, std::wstring& relative) const
    {
        std::wstring deep = kit_.Dir();
        relative.clear();
        while (deep.size() < length) {
            // Each folder takes a backslash and at least one character.
            const size_t remaining = length - deep.size() - 1;
            const std::wstring part(std::min<size_t>(40, remaining) - (remaining == 41 ? 1 : 0), L'd');
            relative += (relative.empty() ? L"" : L"\\") + part;
            deep += L"\\" + part;
        }
        kit_.MakeFolder(relative);
        EXPECT_EQ(deep.size(), length);
        EXPECT_NE(deep.back(), L'\\');
        EXPECT_TRUE(CopyFileW(kit_.Exe().c_str(), (deep + L"\\ombrix64.exe").c_str(), FALSE));
        return deep;
    }
    long Run(const std::wstring& deep, const std::wstring& argumentText) const
    {
        ScopedWindowsVersion version(L"win7");
        const std::wstring exe = deep + L"\\ombrix64.exe";
        return RunProgram(exe, Quoted(exe) + L" " + argumentText);
    }

    RegistryKeySnapshot flags_{HKEY_LOCAL_MACHINE, kFilterFlagKey};
    FolderSnapshot infStore_{InfStoreDir()};
    FolderSnapshot drivers_{DriversDir()};
    SetupToolKit kit_;
};

// <deep>\Win7_64\<name>.sys at the given length; cut short, it would name a file that a
// truncating tool would stage in its place.
TEST_F(DeepKitTest, PackageFileIsStagedOnlyWhenItsPathFits)
{
    ASSERT_LT(kit_.Dir().size(), 200u);
    for (size_t total : kLengths) {
        DeleteSetupLog();
        std::wstring relative;
        const std::wstring deep = DeepTool(230, relative);  // <deep>\Win7_64\ is 239 characters
        const std::wstring package = deep + L"\\Win7_64";
        const std::wstring name = std::wstring(total - package.size() - 1 - 4, L'k') + L".sys";
        const std::wstring sys = package + L"\\" + name;
        ASSERT_EQ(sys.size(), total);
        kit_.AddFile(relative + L"\\Win7_64", L"a.inf", PackageInf("Install", "USB\\VID_1D6B&PID_0F31&MI_00"));
        WriteBytes(Long(sys), "package driver");
        const bool fits = total == kLongestPath;
        if (!fits)
            WriteBytes(Long(sys.substr(0, kLongestPath)), "cut name");

        EXPECT_EQ(Run(deep, L"-p"), fits ? 0 : -1) << total;

        Lines lines;
        ASSERT_TRUE(SplitSetupLog(ReadSetupLog(), lines));
        if (fits) {
            EXPECT_EQ(ReadBytes(DriversDir() + L"\\" + name), "package driver");
            EXPECT_NE(std::find(lines.begin(), lines.end(), "The Need Copy SYS File is " + Narrow(sys)), lines.end());
        } else {
            EXPECT_EQ(ReadBytes(Long(sys.substr(0, kLongestPath))), "cut name") << total;
            EXPECT_TRUE(drivers_.Added().empty()) << total;
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
                      (Lines{"GetWindowsDriverList: the path of " + Narrow(name) + " in the package folder is too long",
                             "Get the Windows Driver List  Failed,Now Return"}))
                << total;
        }
        drivers_.RemoveAdded();
        infStore_.RemoveAdded();
        RemoveTree(Long(kit_.Dir() + L"\\" + relative.substr(0, relative.find(L'\\'))));
    }
}

// <deep>\Win7_64\*.inf, the search pattern of the package, at 259 and 260 characters. A
// pattern of 261 would need the tool's own path to be 260 characters long, and no program
// starts from a path that long.
TEST_F(DeepKitTest, PackageIsSearchedOnlyWhenThePatternFits)
{
    ASSERT_LT(kit_.Dir().size(), 200u);
    const Lines start = {"Begin To Install Driver", "The Install Mode is", "The Current System is 1",
                         "The Install version is 5"};
    for (size_t total : {kLongestPath, kLongestPath + 1}) {
        DeleteSetupLog();
        std::wstring relative;
        const std::wstring deep = DeepTool(total - 14, relative);  // "\Win7_64\" + "*.inf"
        kit_.AddFile(relative + L"\\Win7_64", L"a.inf", PackageInf("Install", "USB\\VID_1D6B&PID_0F33&MI_00"));
        kit_.AddFile(relative + L"\\Win7_64", L"a.sys", "stand-in");

        const long exitCode = Run(deep, L"-i");

        Lines expected = start;
        if (total == kLongestPath) {
            expected.insert(expected.end(), {"The Current folder have include inf num is 1",
                                             "The Current folder have include sys num  is 1", "SearchAndDelOemFile begin",
                                             "NOT Search the File Handle", "SearchAndDelOemFile end"});
        } else {
            expected.insert(expected.end(), {"GetWindowsDriverList: the package folder path is too long for *.inf",
                                             "Get the Windows Driver List  Failed,Now Return"});
        }
        EXPECT_EQ(exitCode, total == kLongestPath ? 0 : -1) << total;
        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), expected)) << total;
        RemoveTree(Long(kit_.Dir() + L"\\" + relative.substr(0, relative.find(L'\\'))));
    }
}

// <deep>\TarnixDevice70.exe at the given length. A stand-in lies there and at the name a cut
// path would reach; whichever runs leaves started.txt in <deep>.
TEST_F(DeepKitTest, SiblingIsStartedOnlyWhenItsPathFits)
{
    ASSERT_LT(kit_.Dir().size(), 200u);
    for (size_t total : kLengths) {
        std::wstring relative;
        const std::wstring deep = DeepTool(total - 19, relative);  // "\TarnixDevice70.exe"
        kit_.AddFile(relative + L"\\Win7_64", L"a.inf", PackageInf("Install", "USB\\VID_1D6B&PID_0F32&MI_00"));
        kit_.AddFile(relative + L"\\Win7_64", L"a.sys", "stand-in");
        const std::wstring sibling = deep + L"\\TarnixDevice70.exe";
        ASSERT_EQ(sibling.size(), total);
        ASSERT_TRUE(CopyFileW(KIT_SIBLING_STANDIN_EXE, Long(sibling).c_str(), FALSE));
        const bool fits = total == kLongestPath;
        if (!fits) {
            ASSERT_TRUE(CopyFileW(KIT_SIBLING_STANDIN_EXE, Long(sibling.substr(0, kLongestPath)).c_str(), FALSE));
        }

        EXPECT_EQ(Run(deep, L"-i"), 0) << total;

        EXPECT_EQ(WaitForFile(deep + L"\\started.txt", fits ? kHangGuardMs : 1500), fits) << total;
        RemoveTree(Long(kit_.Dir() + L"\\" + relative.substr(0, relative.find(L'\\'))));
    }
}

}  // namespace
