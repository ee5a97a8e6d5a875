// Mode -p of the real ombrix64.exe as a process of its own: the staged driver files, the INF
// store, the filter INF installed on a device node, the flags, and the three threads' log.
#include "setup_tool_kit.h"

#include "file_bytes.h"
#include "filter_flags.h"
#include "folder_snapshot.h"
#include "kit_paths.h"
#include "phantom_device.h"
#include "registry_values.h"
#include "setup_log_reader.h"
#include "system_library_swap.h"
#include "temp_dir.h"
#include "wine_dll_override.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const char kFilterId[] = "USB\\VID_1D6B&PID_0C01&MI_03";

std::string PackageInf(const std::string& section, const std::string& hardwareId)
{
    // The section name makes each INF recognisable after installation: it turns up as the device's
    // InfSection value, so Filter there means that this INF was chosen.
    return "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=USB\r\n"
           "ClassGuid={36FC9E60-C465-11CF-8056-444553540000}\r\n"
           "[Manufacturer]\r\nMaker=Models\r\n[Models]\r\nModel=" + section + "," + hardwareId + "\r\n"
           "[" + section + "]\r\n[" + section + ".Services]\r\nAddService=,2\r\n";
}

// The names of a folder's entries that match a pattern, in the order the file system lists them.
std::vector<std::wstring> Listed(const std::wstring& folder, const std::wstring& pattern)
{
    // The tool is expected to log its driver copies in listing order, which need not be sorted, so
    // the expected lines are built from the same kind of listing. No match gives an empty vector.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// Index of the first line at or after `from` that matches the pattern; lines.size() when none.
size_t Find(const Lines& lines, const std::string& pattern, size_t from = 0)
{
    // regex_match has to cover the whole line, so a search by beginning needs a trailing .* in the
    // pattern.
    const std::regex re(pattern);
    for (size_t i = from; i < lines.size(); ++i) {
        if (std::regex_match(lines[i], re))
            return i;
    }
    return lines.size();
}

// The patterns match lines of the log in this order (other lines may come between).
::testing::AssertionResult InOrder(const Lines& lines, const std::vector<std::string>& patterns)
{
    // The search resumes one past the last match, so one line cannot satisfy two patterns. With
    // lines A, B, A the patterns B, A match at 1 and 2, while B, B fails from index 2.
    size_t at = 0;
    for (const std::string& pattern : patterns) {
        const size_t found = Find(lines, pattern, at);
        if (found == lines.size())
            return ::testing::AssertionFailure() << "no line [" << pattern << "] after line " << at;
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

bool Contains(const Lines& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class PreInstallRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        // The snapshot in flags_ was taken when the fixture was constructed, before this deletion.
        // With the key gone, its presence after a run means that this run wrote it.
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kFilterFlagKey);
    }
    void TearDown() override { DeleteSetupLog(); }

    std::wstring Package() const { return kit_.Dir() + L"\\Win7_64"; }
    void AddPackage(bool withFilter)
    {
        kit_.AddFile(L"Win7_64", L"kitmodem.inf", PackageInf("Modem", "USB\\VID_1D6B&PID_0C01&MI_00"));
        kit_.AddFile(L"Win7_64", L"kitport.inf", PackageInf("Port", "USB\\VID_1D6B&PID_0C01&MI_01"));
        // The filter INF raises the number of INFs from two to three, which shows in the logged
        // folder count and in WaitCount.
        if (withFilter)
            kit_.AddFile(L"Win7_64", L"PELLORAD.INF", PackageInf("Filter", kFilterId));
        kit_.AddFile(L"Win7_64", L"kitcard.sys", "stand-in card driver");
        kit_.AddFile(L"Win7_64", L"kitfilter.sys", "stand-in filter driver");
    }
    Lines Log() const { return SetupLogMessages(); }
    ::testing::AssertionResult FlagsAreSet() const
    {
        auto needShift = RegistryValueIs(HKEY_LOCAL_MACHINE, kFilterFlagKey, L"NeedShift", REG_SZ, "\x31");
        if (!needShift)
            return needShift;
        return RegistryValueIs(HKEY_LOCAL_MACHINE, kFilterFlagKey, L"DriverState", REG_SZ, "\x31");
    }
    // Looks for the key alone, so even one flag written is enough to fail a test that expects
    // none.
    bool FlagsWritten() const { return RegistryKeyExists(HKEY_LOCAL_MACHINE, kFilterFlagKey); }

    RegistryKeySnapshot flags_{HKEY_LOCAL_MACHINE, kFilterFlagKey};
    FolderSnapshot infStore_{InfStoreDir()};
    FolderSnapshot drivers_{DriversDir()};
    SetupToolKit kit_;
};

TEST_F(PreInstallRunTest, StagesCopiesInstallsTheFilterAndSetsBothFlags)
{
    PhantomDevice filterNode(L"USB\\VID_1D6B&PID_0C01&MI_03\\KITPRE1", {Widen(kFilterId)});
    AddPackage(true);

    EXPECT_EQ(kit_.Run(L"-p"), 0);

    // The main thread's start, up to the handshake.
    Lines expected = {"Begin To Install Driver", "The Install Mode is", "The Current System is 1",
                      "The Install version is 5", "The Current folder have include inf num is 3",
                      "The Current folder have include sys num  is 2", "SearchAndDelOemFile begin",
                      "NOT Search the File Handle", "SearchAndDelOemFile end"};
    for (const std::wstring& sys : Listed(Package(), L"*.sys"))
        expected.push_back("The Need Copy SYS File is " + Narrow(Package() + L"\\" + sys));
    expected.push_back("CreateSemaphore is ok");
    const Lines lines = Log();
    // Stops before the slice below, whose end iterator would lie past the end of a shorter log.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + expected.size()), expected);

    // The three threads write at the same time: each thread's lines keep their order, and
    // the handshake orders some lines across threads.
    ASSERT_EQ(lines.size(), expected.size() + 8) << "lines after the start";
    const std::string id = "0x[0-9A-F]{8}";
    // Five of the eight lines after the start are checked here, WaitCount in the next check and
    // the two filter lines in the one after it. Together with the count above, this leaves no room
    // for an unexpected line.
    EXPECT_TRUE(InOrder(lines, {"CreateSemaphore is ok", "entry PreInstallWatchDogThreadFun hSemaphore",
                                "PreInstall: Watchdog thread started, thread id " + id,
                                "PreInstall: Workitem thread started, thread id " + id,
                                "PreInstall: Message 0x7ED from thread " + id,
                                "Driver Install Success,Set the Filter Enable"}));
    // Kept apart because the watchdog may log this before or after the main thread's lines; only
    // its place after the watchdog's entry line is fixed.
    EXPECT_TRUE(InOrder(lines, {"entry PreInstallWatchDogThreadFun hSemaphore", "WaitCount number is 0x03"}));
    // The work-item thread may log before the main thread notes its start, but not before
    // the watchdog is up.
    EXPECT_TRUE(InOrder(lines, {"PreInstall: Watchdog thread started, thread id " + id,
                                "Filter Need Update the HardWareId is USB\\\\VID_1D6B&PID_0C01&MI_03",
                                "Filter Update Successful", "PreInstall: Message 0x7ED from thread " + id}));
    const std::string workItem = lines[Find(lines, "PreInstall: Workitem thread started, thread id " + id)];
    const std::string message = lines[Find(lines, "PreInstall: Message 0x7ED from thread " + id)];
    // Both lines end in the thread ID, and 0x with eight digits makes the last 10 characters.
    EXPECT_EQ(message.substr(message.size() - 10), workItem.substr(workItem.size() - 10))
        << "the message comes from the work-item thread";
    EXPECT_FALSE(Contains(lines, "Wait Time Out"));

    // The staged drivers, the two INF copies, the installed filter and the flags.
    EXPECT_EQ(ReadBytes(DriversDir() + L"\\kitcard.sys"), "stand-in card driver");
    EXPECT_EQ(ReadBytes(DriversDir() + L"\\kitfilter.sys"), "stand-in filter driver");
    EXPECT_EQ(ReadBytes(InfStoreDir() + L"\\kitmodem.inf"), ReadBytes(Package() + L"\\kitmodem.inf"));
    EXPECT_EQ(ReadBytes(InfStoreDir() + L"\\kitport.inf"), ReadBytes(Package() + L"\\kitport.inf"));
    EXPECT_EQ(filterNode.DriverValue(L"InfSection"), L"Filter");
    EXPECT_TRUE(FlagsAreSet());
}

TEST_F(PreInstallRunTest, PackageWithoutFilterInfSetsTheFlagsAfterTheCopies)
{
    AddPackage(false);

    EXPECT_EQ(kit_.Run(L"-p"), 0);

    const Lines lines = Log();
    // Two INFs give 0x02 here, against 0x03 with the filter INF.
    EXPECT_TRUE(InOrder(lines, {"WaitCount number is 0x02"}));
    EXPECT_TRUE(InOrder(lines, {"PreInstall: Message 0x7ED from thread 0x[0-9A-F]{8}",
                                "Driver Install Success,Set the Filter Enable"}));
    // Find returns the line count when nothing matches, so equality means absence.
    EXPECT_EQ(Find(lines, "Filter Need Update.*"), lines.size()) << "no filter update without a filter INF";
    EXPECT_EQ(ReadBytes(InfStoreDir() + L"\\kitmodem.inf"), ReadBytes(Package() + L"\\kitmodem.inf"));
    EXPECT_TRUE(FlagsAreSet());
}

TEST_F(PreInstallRunTest, DriverFileThatCannotBeStagedEndsThePreInstall)
{
    AddPackage(true);
    kit_.MakeFolder(L"Win7_64\\kitbroken.sys");  // listed as a driver file, cannot be copied

    // The process still exits with 0, so the failure shows only in the log and in the missing
    // flags. The listing order is open, so the test makes no claim about which other drivers were
    // staged first.
    EXPECT_EQ(kit_.Run(L"-p"), 0);

    const Lines lines = Log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Copy SYS File Failed");
    EXPECT_FALSE(Contains(lines, "CreateSemaphore is ok"));
    EXPECT_FALSE(FlagsWritten());
}

TEST_F(PreInstallRunTest, InfThatCannotBeCopiedEndsTheRunWithoutFlags)
{
    AddPackage(true);
    kit_.AddFile(L"Win7_64", L"kitbroken.inf", "[Version]\r\n");  // no signature: the store refuses it

    EXPECT_EQ(kit_.Run(L"-p"), 0);

    const Lines lines = Log();
    ASSERT_FALSE(lines.empty());
    // The thread ID varies between runs, so this last line is matched by pattern. It stands where
    // the work-item thread's message would have led to the success line.
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("PreInstall: Workitem thread 0x[0-9A-F]{8} ended without reporting")))
        << lines.back();
    EXPECT_EQ(Find(lines, "PreInstall: Message.*"), lines.size());
    EXPECT_FALSE(Contains(lines, "Driver Install Success,Set the Filter Enable"));
    EXPECT_FALSE(FlagsWritten());
}

struct TakenName {
    const wchar_t* name;
    const char* line;
};

TEST_F(PreInstallRunTest, SemaphoreNameTakenByAnotherKindOfObjectEndsThePreInstall)
{
    AddPackage(true);
    const TakenName cases[] = {{L"SemPreInstallThreadSYN", "CreateSemaphore SEM_PRE_INSTALL_THREAD_SYN Failed"},
                               {L"SemPreInstallThreadReady", "CreateSemaphore SEM_PRE_INSTALL_THREAD_READY Failed"}};
    for (const TakenName& c : cases) {
        DeleteSetupLog();
        // Semaphores and events share one namespace for names, so CreateSemaphore fails while an
        // event holds the name. The handle has to stay open through the run, since the name goes
        // with the last handle.
        HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, c.name);
        ASSERT_NE(squatter, nullptr);

        EXPECT_EQ(kit_.Run(L"-p"), 0);

        CloseHandle(squatter);
        const Lines lines = Log();
        ASSERT_GE(lines.size(), 2u);
        // This line comes ahead of both failures, so it marks that the step was reached, not that
        // either semaphore exists.
        EXPECT_EQ(lines[lines.size() - 2], "CreateSemaphore is ok");
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_FALSE(FlagsWritten());
    }
}

// A library named like the device installation library, planted where a search by name would
// look first, must not be loaded: the tool takes the one in the system directory.
TEST_F(PreInstallRunTest, PlantedInstallationLibraryIsNotLoaded)
{
    PhantomDevice filterNode(L"USB\\VID_1D6B&PID_0C01&MI_03\\KITPRE2", {Widen(kFilterId)});
    AddPackage(true);
    TempDir current(L"cwd");
    // This library lacks the update function, as the "function missing" case further down shows,
    // so loading it from either folder would keep "Filter Update Successful" out of the log.
    ASSERT_TRUE(CopyFileW(KIT_NO_UPDATE_DLL, (kit_.Dir() + L"\\newdev.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(KIT_NO_UPDATE_DLL, (current / L"newdev.dll").c_str(), FALSE));
    // Without the override Wine would take its own build and pass over the planted files, and the
    // test would pass whatever the tool's search did.
    ScopedDllOverride nativeFirst(L"ombrix64.exe", L"newdev", L"native,builtin");

    EXPECT_EQ(kit_.RunFrom(current.Path(), L"-p"), 0);

    const Lines lines = Log();
    EXPECT_TRUE(InOrder(lines, {"Filter Need Update the HardWareId is USB\\\\VID_1D6B&PID_0C01&MI_03",
                                "Filter Update Successful"}));
    EXPECT_EQ(filterNode.DriverValue(L"InfSection"), L"Filter");
}

// A null replacement takes the library away, giving 0x7E (module not found). A replacement without
// the function loads but fails the lookup, giving 0x7F (procedure not found).
struct BrokenLibrary {
    const char* what;
    const wchar_t* replacement;
    const char* line;
};

TEST_F(PreInstallRunTest, FilterUpdateWithoutItsLibraryIsLoggedAndTheFlagsAreStillSet)
{
    const BrokenLibrary cases[] = {
        {"library missing", nullptr, " fileter Drivers UpdateInstall: Load newdev.dll fail,error code 0x0000007E"},
        {"function missing", KIT_NO_UPDATE_DLL,
         "filter UpdateDriverForPlugAndPlayDevicesProto load failed,error code 0x0000007F"},
    };
    AddPackage(true);
    ScopedDllOverride nativeFirst(L"ombrix64.exe", L"newdev", L"native,builtin");
    for (const BrokenLibrary& c : cases) {
        DeleteSetupLog();
        // Flags set in the first case would otherwise satisfy the check in the second.
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kFilterFlagKey);
        {
            SystemLibrarySwap swap(L"newdev.dll", c.replacement);
            ASSERT_TRUE(swap.Ready());
            EXPECT_EQ(kit_.Run(L"-p"), 0) << c.what;
        }

        const Lines lines = Log();
        // The logged text is plain, so characters with a meaning in a regex are escaped first:
        // newdev.dll becomes newdev\.dll. The order shows that the failed update does not stop the
        // work-item thread from reporting, after which the flags are set.
        EXPECT_TRUE(InOrder(lines, {"PreInstall: Watchdog thread started, thread id 0x[0-9A-F]{8}",
                                    std::regex_replace(c.line, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)"),
                                    "PreInstall: Message 0x7ED from thread 0x[0-9A-F]{8}",
                                    "Driver Install Success,Set the Filter Enable"}))
            << c.what;
        // The library is looked up before the INF's ID is logged, so neither failure gets as far
        // as this line.
        EXPECT_EQ(Find(lines, "Filter Need Update.*"), lines.size()) << c.what;
        EXPECT_TRUE(FlagsAreSet()) << c.what;
    }
}

}  // namespace
