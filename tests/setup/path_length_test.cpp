// Every place where the setup tool joins a directory and a name, at joined lengths of 259,
// 260 and 261 characters (the characters before the terminator, in buffers of MAX_PATH):
// 259 fits and works; 260 and 261 are refused before anything is touched, and a file that
// lies at the name the path would have been cut to stays as it is.
//
// The Windows directory and the system directory cannot be made that long in the prefix, so
// the joins built from them are checked with those inputs in this process. The INF store, the
// drivers folder and the package folder are globals here, pointed at deep folders.
#include "device_install_library.h"
#include "driver_files.h"
#include "file_bytes.h"
#include "filter_update.h"
#include "folder_snapshot.h"
#include "inf_reader.h"
#include "oem_cleanup.h"
#include "package_inventory.h"
#include "phantom_device.h"
#include "preinstall.h"
#include "present_device_update.h"
#include "scoped_package.h"
#include "setup_entry.h"
#include "setup_log.h"
#include "setup_log_reader.h"
#include "temp_dir.h"
#include "update_driver_calls.h"

#include "deep_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr size_t kLongestPath = MAX_PATH - 1;  // 259 characters and the terminator
// The last length that fits, one character over it, and one more, so that the refusal is not tied
// to a single value.
constexpr size_t kLengths[] = {kLongestPath, kLongestPath + 1, kLongestPath + 2};
// Leaves 18 characters for a name at 259 (259 - 240 - 1 for the separator), so a stem and a
// four-character extension fit at each tested length.
constexpr size_t kDeepFolder = 240;           // the deep folders' own length

// Long paths are written and checked through the \\?\ form, which has no MAX_PATH limit.
std::wstring Long(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

// The name that makes <folder>\<name> exactly `total` characters long: stem characters and
// the extension.
std::wstring NameFor(const std::wstring& folder, size_t total, const std::wstring& extension)
{
    // For the 240-character folder and .inf: 259 - 240 - 1 - 4 gives 14 k's, 260 gives 15 and 261
    // gives 16. The subtraction is unsigned, so folder, separator and extension together must not
    // exceed total, or the count wraps to a huge number.
    return std::wstring(total - folder.size() - 1 - extension.size(), L'k') + extension;
}

// Where a path cut to fit MAX_PATH would have pointed.
std::wstring CutShort(const std::wstring& path)
{
    // A 260-character path ending in .inf is cut to end in .in, a 261-character one to end in .i,
    // so the result names a different file. A path of 259 comes back unchanged, which is why the
    // tests plant a decoy only at the longer lengths.
    return path.substr(0, kLongestPath);
}

std::wstring Directory(size_t length)
{
    return L"C:\\" + std::wstring(length - 3, L'w');
}

std::string Inf(const std::string& hardwareId)
{
    // One manufacturer, one model and one hardware ID, so the ID a reader reports tells which file
    // it read. The AddService entry names no service, so no driver binary is needed.
    return "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=USB\r\n"
           "ClassGuid={36FC9E60-C465-11CF-8056-444553540000}\r\n"
           "[Manufacturer]\r\nMaker=Models\r\n[Models]\r\nModel=Install," + hardwareId + "\r\n"
           "[Install]\r\n[Install.Services]\r\nAddService=,2\r\n";
}

const char kId[] = "USB\\VID_1D6B&PID_0A01&MI_00";
const char kCutId[] = "USB\\VID_1D6B&PID_0A0C&MI_00";  // what a cut path would have read

// ---- Joins with the Windows and system directories ----

TEST(SystemFolderJoins, SetupLogPathFitsUpTo259Characters)
{
    for (size_t total : kLengths) {
        // 259 - 21 makes a directory of 238 characters, and the 21-character suffix then brings
        // the path to exactly 259.
        const std::wstring windowsDir = Directory(total - 21);  // "\KIVDriverInstall.LOG"
        // Starts filled, so the empty string expected after a refusal proves that the buffer was
        // cleared rather than left alone.
        wchar_t path[MAX_PATH] = L"untouched";

        const bool built = BuildSetupLogPath(path, windowsDir.c_str());

        EXPECT_EQ(built, total == kLongestPath) << total;
        EXPECT_EQ(std::wstring(path), built ? windowsDir + L"\\KIVDriverInstall.LOG" : L"") << total;
    }
}

TEST(SystemFolderJoins, DriversFolderPathFitsUpTo259Characters)
{
    for (size_t total : kLengths) {
        const std::wstring windowsDir = Directory(total - 18);  // "\system32\drivers\"
        // wstring::copy writes no terminator, so the next line has to add it; otherwise the tail
        // of a longer earlier value would still be read.
        windowsDir.copy(g_windowsDirPath, windowsDir.size());
        g_windowsDirPath[windowsDir.size()] = L'\0';

        const int derived = DeriveSystemPaths();

        EXPECT_EQ(derived, total == kLongestPath ? 1 : 0) << total;
        EXPECT_EQ(std::wstring(g_driversDirPath), derived ? windowsDir + L"\\system32\\drivers\\" : L"") << total;
        EXPECT_EQ(std::wstring(g_infDirPath), derived ? windowsDir + L"\\inf\\" : L"") << total;
    }
    EXPECT_EQ(GetWindowsDriverPaths(), 1);
}

TEST(SystemFolderJoins, InstallationLibraryPathFitsUpTo259Characters)
{
    for (size_t total : kLengths) {
        const std::wstring systemDir = Directory(total - 11);  // "\newdev.dll"
        wchar_t path[MAX_PATH] = L"untouched";

        const bool built = SystemLibraryPath(path, systemDir.c_str(), L"newdev.dll");

        EXPECT_EQ(built, total == kLongestPath) << total;
        EXPECT_EQ(std::wstring(path), built ? systemDir + L"\\newdev.dll" : L"") << total;
    }
}

// ---- Joins with the INF store, the drivers folder and the package folder ----

class DeepFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        deep_ = MakeDeepFolder(base_.Path(), kDeepFolder);
        // Each name length is computed from this size, so a wrong size would move the 259
        // boundary. A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_EQ(deep_.size(), kDeepFolder);
    }
    void TearDown() override
    {
        for (const std::wstring& path : written_)
            DeleteFileW(Long(path).c_str());
        DeleteSetupLog();
    }

    void Write(const std::wstring& path, const std::string& bytes)
    {
        WriteBytes(Long(path), bytes);
        written_.push_back(path);
    }
    Lines Log() const { return SetupLogMessages(); }

    TempDir base_{L"deep"};
    TempDir other_{L"other"};
    std::wstring deep_;
    std::vector<std::wstring> written_;
};

TEST_F(DeepFolderTest, OemSearchPatternFitsUpTo259Characters)
{
    for (size_t total : kLengths) {
        DeleteSetupLog();
        ScopedPackage package(other_.Path(), {}, {});
        // The pattern is 9 characters with its separator, so the folders are 250, 251 and 252
        // long; deep_ has a fixed length and cannot serve here.
        SetFolderGlobal(g_infDirPath, MakeDeepFolder(other_.Path(), total - 9));  // "\" + "oem*.inf"

        // The result is 0 both when the search finds nothing and when the pattern is too long, so
        // only the log tells the two apart.
        EXPECT_EQ(SearchAndDelOemFile(), 0) << total;

        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {total == kLongestPath ? "NOT Search the File Handle"
                                                                      : "SearchAndDelOemFile: the INF folder path is too long"}))
            << total;
    }
}

// An OEM copy of the package in a store so deep that its path runs to the given length.
TEST_F(DeepFolderTest, OemCopiesAreRemovedOnlyWhenTheirPathFits)
{
    WriteBytes(other_ / L"modem.inf", Inf(kId));
    for (size_t total : kLengths) {
        DeleteSetupLog();
        written_.clear();
        ScopedPackage package(other_.Path(), {L"modem.inf"}, {});
        SetFolderGlobal(g_infDirPath, deep_);
        // Replaces the first three k's with oem, keeping the length while making the name match
        // oem*.inf. At 259 that is oem, 11 k's and .inf.
        const std::wstring name = L"oem" + NameFor(deep_, total, L".inf").substr(3);
        const std::wstring inf = deep_ + L"\\" + name;
        // Swapping one three-letter extension for another keeps the length, so the INF and its PNF
        // fit or fail together.
        const std::wstring pnf = inf.substr(0, inf.size() - 3) + L"PNF";
        Write(inf, Inf(kId));
        Write(pnf, "pnf");
        const bool fits = total == kLongestPath;
        // The decoy carries a different ID and is the file that would be deleted if the path were
        // cut. At 259 the cut path is the INF itself, so writing it would overwrite the copy under
        // test.
        if (!fits)
            Write(CutShort(inf), Inf(kCutId));

        // A copy left in place for its length still counts as success, unlike in RemoveOemInfFile,
        // which returns 0 for it.
        EXPECT_EQ(SearchAndDelOemFile(), 1) << total;

        EXPECT_EQ(FileExists(Long(inf)), !fits) << total;
        EXPECT_EQ(FileExists(Long(pnf)), !fits) << total;
        if (fits) {
            const Lines lines = Log();
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
                      (Lines{"Removed INF File Successed", "Removed PNF File Successed"}));
        } else {
            EXPECT_EQ(ReadBytes(Long(CutShort(inf))), Inf(kCutId)) << total;
            EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"SearchAndDelOemFile: the path of " + Narrow(name) +
                                                    " is too long, left in place"}))
                << total;
        }
        // The refused files must go before the next round: an INF left from 260 would match
        // oem*.inf in the search at 261 and add a second refusal line to the log.
        for (const std::wstring& path : written_)
            DeleteFileW(Long(path).c_str());
    }
}

TEST_F(DeepFolderTest, RemoveOemInfFileDeletesOnlyWhenThePathFits)
{
    for (size_t total : kLengths) {
        DeleteSetupLog();
        ScopedPackage package(other_.Path(), {}, {});
        SetFolderGlobal(g_infDirPath, deep_);
        const std::wstring name = NameFor(deep_, total, L".inf");
        const std::wstring inf = deep_ + L"\\" + name;
        const std::wstring pnf = inf.substr(0, inf.size() - 3) + L"PNF";
        written_.clear();
        Write(inf, "inf");
        Write(pnf, "pnf");
        if (total != kLongestPath)
            Write(CutShort(inf), "cut inf");

        const int removed = RemoveOemInfFile(name.c_str());

        EXPECT_EQ(removed, total == kLongestPath ? 1 : 0) << total;
        EXPECT_EQ(FileExists(Long(inf)), total != kLongestPath) << total;
        EXPECT_EQ(FileExists(Long(pnf)), total != kLongestPath) << total;
        if (total != kLongestPath) {
            EXPECT_EQ(ReadBytes(Long(CutShort(inf))), "cut inf") << total;
            EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"RemoveOemInfFile: the path of " + Narrow(name) +
                                                    " is too long, left in place"}))
                << total;
        }
        for (const std::wstring& path : written_)
            DeleteFileW(Long(path).c_str());
    }
}

TEST_F(DeepFolderTest, DriverFileIsDeletedOnlyWhenItsPathFits)
{
    for (size_t total : kLengths) {
        DeleteSetupLog();
        written_.clear();
        const std::wstring name = NameFor(deep_, total, L".sys");
        ScopedPackage package(other_.Path(), {}, {name});
        SetFolderGlobal(g_driversDirPath, deep_);
        const std::wstring driver = deep_ + L"\\" + name;
        Write(driver, "old driver");
        const bool fits = total == kLongestPath;
        if (!fits)
            Write(CutShort(driver), "cut name");

        // Returns 1 at each length: a path too long to build skips that file without failing the
        // whole deletion.
        EXPECT_EQ(DeleteDriverSysFiles(), 1) << total;

        EXPECT_EQ(FileExists(Long(driver)), !fits) << total;
        if (!fits) {
            EXPECT_EQ(ReadBytes(Long(CutShort(driver))), "cut name") << total;
            EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"DeleteDriverSysFiles: the path of " + Narrow(name) +
                                                    " is too long, left in place"}))
                << total;
        }
        for (const std::wstring& path : written_)
            DeleteFileW(Long(path).c_str());
    }
}

// One row for each end of the copy. The same name is used at both ends, so only the path in the
// deep folder is built to reach the limit.
struct CopyEnd {
    const char* what;
    bool deepTarget;  // the drivers folder is the deep one; otherwise the package folder is
};

TEST_F(DeepFolderTest, DriverFileIsCopiedOnlyWhenBothPathsFit)
{
    const CopyEnd ends[] = {{"target in a deep drivers folder", true}, {"source in a deep package", false}};
    for (const CopyEnd& end : ends) {
        for (size_t total : kLengths) {
            DeleteSetupLog();
            written_.clear();
            const std::wstring& package = end.deepTarget ? other_.Path() : deep_;
            const std::wstring& drivers = end.deepTarget ? deep_ : other_.Path();
            const std::wstring name = NameFor(deep_, total, L".sys");
            ScopedPackage scoped(package, {}, {name});
            SetFolderGlobal(g_driversDirPath, drivers);
            const std::wstring source = package + L"\\" + name;
            const std::wstring target = drivers + L"\\" + name;
            Write(source, "new driver");
            const std::wstring deepPath = end.deepTarget ? target : source;
            const bool fits = total == kLongestPath;
            // With a deep target the decoy is what a cut path would overwrite; with a deep source
            // it is what would be copied in place of the driver.
            if (!fits)
                Write(CutShort(deepPath), "cut name");

            // A file that cannot be copied fails the whole step, whereas DeleteDriverSysFiles
            // passes over it.
            EXPECT_EQ(CopyDriverSysFiles(), fits ? 1 : 0) << end.what << " " << total;

            if (fits) {
                written_.push_back(target);
                EXPECT_EQ(ReadBytes(Long(target)), "new driver") << end.what;
                const std::wstring sourceLine = L"The Need Copy SYS File is " + source;
                EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {Narrow(sourceLine)})) << end.what;
            } else {
                EXPECT_FALSE(FileExists(Long(target))) << end.what << " " << total;
                EXPECT_EQ(ReadBytes(Long(CutShort(deepPath))), "cut name") << end.what << " " << total;
                EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"CopyDriverSysFiles: the path of " + Narrow(name) + " is too long"}))
                    << end.what << " " << total;
            }
            // Needed between rows as well as lengths: the source of the first row, other_ plus the
            // name, is the target path of the second, and a leftover would break the check that no
            // target was created.
            for (const std::wstring& path : written_)
                DeleteFileW(Long(path).c_str());
        }
    }
}

// A package INF at the end of a deep package folder; a cut path would name an INF that holds
// another hardware ID.
class DeepPackageTest : public DeepFolderTest {
protected:
    // Returns the bare name, which the tests hand to ScopedPackage or straight to the function
    // under test. The real INF holds kId and the decoy kCutId, so the ID that comes back shows
    // which was opened.
    std::wstring PlantInf(size_t total)
    {
        written_.clear();
        DeleteSetupLog();
        const std::wstring name = NameFor(deep_, total, L".inf");
        Write(deep_ + L"\\" + name, Inf(kId));
        if (total != kLongestPath)
            Write(CutShort(deep_ + L"\\" + name), Inf(kCutId));
        return name;
    }
};

TEST_F(DeepPackageTest, CompareReadsAPackageInfOnlyWhenItsPathFits)
{
    for (size_t total : kLengths) {
        const std::wstring name = PlantInf(total);
        ScopedPackage package(deep_, {name}, {});

        const bool fits = total == kLongestPath;
        // At the refused lengths the question is asked with the decoy's ID, so reading the cut
        // path would give a match and return 1. Asking with kId would return 0 either way and
        // prove nothing.
        EXPECT_EQ(CompareHardwareId(Widen(fits ? kId : kCutId).c_str()), fits ? 1 : 0) << total;

        const Lines expected = fits ? Lines{" GetHardwareIDfromINF Close the SetupCloseInfFile",
                                            std::string(" GetHardwareIDfromINF is ") + kId}
                                    : Lines{"CompareHardwareId: the path of " + Narrow(name) + " is too long, not read"};
        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), expected)) << total;
    }
}

TEST_F(DeepPackageTest, AllIdsAreReadOnlyWhenThePathFits)
{
    for (size_t total : kLengths) {
        const std::wstring name = PlantInf(total);
        ScopedPackage package(deep_, {name}, {});
        std::vector<std::wstring> ids;

        const bool fits = total == kLongestPath;
        EXPECT_EQ(GetAllHardwareIDsFromINF(name.c_str(), ids), fits) << total;

        EXPECT_EQ(ids, fits ? std::vector<std::wstring>{Widen(kId)} : std::vector<std::wstring>{}) << total;
    }
}

TEST_F(DeepPackageTest, FilterUpdateOpensTheInfOnlyWhenItsPathFits)
{
    // The replaced update call reports FALSE, yet 259 is expected to return true: the result
    // follows whether the INF could be opened and read, not whether the update succeeded.
    UpdateDriverCalls update(UpdateDriverCalls::Always(FALSE));
    ASSERT_TRUE(update.Ready());
    for (size_t total : kLengths) {
        const std::wstring name = PlantInf(total);
        ScopedPackage package(deep_, {name}, {});

        const bool fits = total == kLongestPath;
        EXPECT_EQ(UpdateFilterDriver(name.c_str()), fits) << total;

        // Here a path that is too long ends in the same message as an INF that fails to open.
        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {fits ? std::string("Filter Need Update the HardWareId is ") + kId
                                                     : "filter SetupOpenInfFile Open failed"}))
            << total;
    }
}

TEST_F(DeepPackageTest, PresentDeviceUpdateOffersOnlyAnInfPathThatFits)
{
    PhantomDevice modem(L"USB\\VID_1D6B&PID_0A01&MI_00\\KITDEEP1", {Widen(kId)});
    for (size_t total : kLengths) {
        const std::wstring name = PlantInf(total);
        ScopedPackage package(deep_, {name}, {});
        UpdateDriverCalls update(UpdateDriverCalls::Always(TRUE));
        ASSERT_TRUE(update.Ready());

        const bool fits = total == kLongestPath;
        EXPECT_EQ(InstallPresentDevices(), fits) << total;

        std::vector<std::wstring> offered;
        for (const UpdateDriverCalls::Call& call : update.seen)
            offered.push_back(call.infPath);
        EXPECT_EQ(offered, fits ? std::vector<std::wstring>{deep_ + L"\\" + name} : std::vector<std::wstring>{})
            << total;
    }
}

TEST_F(DeepPackageTest, PreInstallCopiesAnInfOnlyWhenItsPathFits)
{
    for (size_t total : kLengths) {
        const std::wstring name = PlantInf(total);
        ScopedPackage package(deep_, {name}, {});
        FolderSnapshot store(InfStoreDir());
        // The thread function runs directly on the test's own thread, so the test supplies what it
        // works with: both named semaphores, the thread ID that its message goes to and a message
        // queue.
        HANDLE syn = CreateSemaphoreW(nullptr, 0, 1, SEM_PRE_INSTALL_THREAD_SYN);
        HANDLE ready = CreateSemaphoreW(nullptr, 0, 1, SEM_PRE_INSTALL_THREAD_READY);
        g_mainThreadId = GetCurrentThreadId();
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // this thread gets its queue

        const bool fits = total == kLongestPath;
        EXPECT_EQ(PreInstallWorkItemThreadFun(nullptr), fits ? 1u : 0u) << total;

        // PM_REMOVE takes the message out, so the one from 259 cannot be seen again at 260.
        EXPECT_EQ(PeekMessageW(&message, nullptr, WM_PRE_INSTALL_DONE, WM_PRE_INSTALL_DONE, PM_REMOVE) != FALSE, fits)
            << total;
        const std::set<std::wstring> added = store.Added();
        std::wstring upper = name;
        CharUpperW(upper.data());
        EXPECT_EQ(added.count(upper), fits ? 1u : 0u) << total;
        // Stronger than the count above: not even the decoy may have reached the store under some
        // other name.
        if (!fits) {
            EXPECT_TRUE(added.empty()) << total;
        }
        // A named semaphore lives until its last handle closes, and CreateSemaphoreW ignores the
        // initial count when the name exists. Closing both gives the next round new ones at 0.
        CloseHandle(ready);
        CloseHandle(syn);
    }
}

}  // namespace
