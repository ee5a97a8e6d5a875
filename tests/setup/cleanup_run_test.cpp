// The stale-driver cleanup through the real ombrix64.exe: OEM INF copies in the prefix's INF
// store and the package's .sys files in its drivers directory, before each mode's work.
#include "setup_tool_kit.h"

#include "file_bytes.h"
#include "folder_snapshot.h"
#include "setup_log_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Names = std::set<std::wstring>;

// The maker line names the NTamd64 decoration, so the models sit in Models.NTamd64. The modem's ID
// comes first and is the one compared; the port's MI_01 is there to be passed over.
const char kModemInf[] = R"([Version]
Signature="$Windows NT$"
Class=Modem

[Manufacturer]
%Maker%=Models,NTamd64

[Models.NTamd64]
%Modem%=Modem.Install,USB\VID_1234&PID_00A1&MI_00
%Port%=Port.Install,USB\VID_1234&PID_00A1&MI_01

[Strings]
Maker="Maker"
Modem="Modem"
Port="Port"
)";

// Here the hardware ID is itself a string token: %DiagId% has to be looked up in Strings before it
// can be compared. The models section is undecorated, unlike that of the modem INF.
const char kDiagInf[] = R"([Version]
Signature="$Windows NT$"
Class=Ports

[Manufacturer]
%Maker%=Models

[Models]
%Diag%=Diag.Install,%DiagId%

[Strings]
Maker="Maker"
Diag="Diagnostics"
DiagId="USB\VID_1234&PID_00A1&MI_02"
)";

// Has no Manufacturer section, so the search for an ID fails at its first step.
const char kNotesInf[] = R"([Version]
Signature="$Windows NT$"
Class=Ports
)";

// An earlier release of the modem INF that wrote its IDs in lower case.
const char kOldModemInf[] = R"([Version]
Signature="$Windows NT$"

[Manufacturer]
Maker=Models

[Models]
Modem=Modem.Install,usb\vid_1234&pid_00a1&mi_00
)";

// Reads without trouble but belongs to another device, so its ID matches nothing in the package.
const char kForeignInf[] = R"([Version]
Signature="$Windows NT$"

[Manufacturer]
Other=OtherModels

[OtherModels]
Thing=Thing.Install,USB\VID_9999&PID_0001
)";

// Names the modem's second ID first: only first IDs are compared.
const char kPortFirstInf[] = R"([Version]
Signature="$Windows NT$"

[Manufacturer]
Maker=Models

[Models]
Port=Port.Install,USB\VID_1234&PID_00A1&MI_01
Modem=Modem.Install,USB\VID_1234&PID_00A1&MI_00
)";

// Also the expected ID of kOldModemInf, whose text has it in lower case: the log shows the ID in
// capitals.
const char kModemId[] = "USB\\VID_1234&PID_00A1&MI_00";
const char kDiagId[] = "USB\\VID_1234&PID_00A1&MI_02";
// The leading blank belongs to the logged text, as in the lines of ReadOk.
const char kNoManufacturer[] = " GetHardwareIDfromINF Find the Manufacturer Failed";

// The two lines of one successful read. The INF is closed before its ID is logged, so the closing
// line comes first.
Lines ReadOk(const std::string& id)
{
    return {" GetHardwareIDfromINF Close the SetupCloseInfFile", " GetHardwareIDfromINF is " + id};
}

void Append(Lines& lines, const Lines& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
}

// What one package INF contributes to the log whenever the cleanup reads it for a comparison.
struct PackageInf {
    const wchar_t* name;
    const char* text;
    const char* id;  // nullptr: its ID cannot be read, and kNoManufacturer is logged
};

// Three entries, the number RunLog expects in the INF count. One of them is unreadable, so
// comparisons have to go on past it.
const PackageInf kPackageInfs[] = {
    {L"modem.inf", kModemInf, kModemId},
    {L"diag.inf", kDiagInf, kDiagId},
    {L"notes.inf", kNotesInf, nullptr},
};

// The cleanup deletes files of these names from the drivers directory. Two entries, matching the
// .sys count in RunLog.
const wchar_t* const kPackageSys[] = {L"kitmodem.sys", L"kitdiag.sys"};

// One OEM INF seeded into the INF store, and what the cleanup makes of it.
struct OemInf {
    std::wstring name;
    const char* text;
    bool readOnly;
    bool pnf;              // with oemN.PNF beside it, read-only when the INF is
    const char* id;        // nullptr: its ID cannot be read, and kNoManufacturer is logged
    const wchar_t* match;  // the package INF it belongs to; nullptr: it stays
    bool tooLong = false;  // its path does not fit: left alone with a line of its own
};

// Swaps what follows the last dot: oem9901.inf gives oem9901.PNF.
std::wstring PnfName(const std::wstring& infName)
{
    return infName.substr(0, infName.rfind(L'.')) + L".PNF";
}

// Long paths are reached through the \\?\ form.
std::wstring Unlimited(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

// Seeds the INF store and the drivers directory, predicts log and listings from the same table of
// OemInf entries, and takes its seeds out again. The real directories of the prefix are used, so a
// test has to leave them as it found them.
class CleanupRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        // The cleanup would delete a matching INF that is not the test's own, so the test does not
        // start on a store that holds any. A fatal failure here skips the test body; TearDown
        // still runs, with nothing seeded to remove.
        ASSERT_TRUE(SearchOrder(InfStoreDir() + L"\\oem*.inf").empty()) << "the INF store holds OEM INFs already";
        for (const wchar_t* name : kPackageSys)
            ASSERT_FALSE(FileExists(DriversDir() + L"\\" + name)) << Narrow(name) << " left over";
        // Both listings are taken before anything is seeded; the expected listings are built on
        // top of them.
        storeBefore_ = Listing(InfStoreDir());
        driversBefore_ = Listing(DriversDir());
        for (const PackageInf& inf : kPackageInfs)
            kit_.AddFile(L"Win7_64", inf.name, inf.text);
        for (const wchar_t* name : kPackageSys)
            kit_.AddFile(L"Win7_64", name, "package copy");
    }
    void TearDown() override
    {
        RemoveSeeded();
        DeleteSetupLog();
    }

    void RemoveSeeded()
    {
        for (const std::wstring& path : seeded_) {
            // A read-only file cannot be deleted, so the attribute goes first. For files that the
            // program has already removed both calls fail, which is expected and ignored.
            SetFileAttributesW(Unlimited(path).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Unlimited(path).c_str());
        }
        // Lets a test seed again after removing, as the loop over the modes does.
        seeded_.clear();
    }

    void Seed(const std::wstring& path, const std::string& bytes, bool readOnly)
    {
        // Noted before the write, so a file that is only partly written is removed as well. The
        // attribute comes last because a read-only file could not be written.
        seeded_.push_back(path);
        WriteBytes(Unlimited(path), bytes);
        SetFileAttributesW(Unlimited(path).c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
    }
    void SeedStore(const std::vector<OemInf>& infs)
    {
        for (const OemInf& inf : infs) {
            Seed(InfStoreDir() + L"\\" + inf.name, inf.text, inf.readOnly);
            if (inf.pnf)
                Seed(InfStoreDir() + L"\\" + PnfName(inf.name), "compiled", inf.readOnly);
        }
    }
    void SeedDriver(const std::wstring& name, bool readOnly)
    {
        Seed(DriversDir() + L"\\" + name, "installed copy", readOnly);
    }

    // What the cleanup logs for the OEM INFs in the order in which the search meets them,
    // reading the package INFs in the order of the package listing.
    Lines ExpectedCleanup(const std::vector<OemInf>& infs) const
    {
        // The order comes from a directory search and not from kPackageInfs, because the log
        // depends on the order in which the program meets the files.
        const std::vector<std::wstring> packageOrder = SearchOrder(kit_.Dir() + L"\\Win7_64\\*.inf");
        Lines lines;
        // The first OEM INF met is logged differently: it alone gets the CompareHardwareId line
        // with the needed ID, and its mismatch has a text without NEXT.
        bool first = true;
        for (const std::wstring& name : SearchOrder(InfStoreDir() + L"\\oem*.inf")) {
            const OemInf& inf = Find(infs, name);
            // An INF whose path is too long is not read at all, so neither an ID nor a comparison
            // is logged. It still counts as the first one.
            if (inf.tooLong) {
                lines.push_back("SearchAndDelOemFile: the path of " + Narrow(name) + " is too long, left in place");
                first = false;
                continue;
            }
            Append(lines, inf.id ? ReadOk(inf.id) : Lines{kNoManufacturer});
            if (first)
                lines.push_back(std::string("The Need CompareHardwareId is ") + (inf.id ? inf.id : ""));
            // Without an ID there is nothing to compare, so no package INF is read for this copy.
            if (inf.id) {
                for (const std::wstring& packageName : packageOrder) {
                    const PackageInf& package = FindPackage(packageName);
                    Append(lines, package.id ? ReadOk(package.id) : Lines{kNoManufacturer});
                    // The package INF that matches is still read and logged, and those behind it
                    // are not. If the listing gives diag, modem, notes, then oem9901.inf logs the
                    // reads of diag and modem and stops.
                    if (inf.match && packageName == inf.match)
                        break;
                }
            }
            if (inf.match) {
                lines.push_back("Removed INF File Successed");
                // The PNF is tried even where none was seeded, as with oem9905.inf, and then its
                // removal is logged as failed.
                lines.push_back(inf.pnf ? "Removed PNF File Successed" : "Removed PNF File Failed");
            } else {
                lines.push_back(first ? "CompareHardwareId failed" : "CompareHardwareId NEXT failed");
            }
            first = false;
        }
        return lines;
    }

    // Frames the cleanup's lines with those every -u or -i run writes around them. The double
    // blank before "is 2" is part of the logged text.
    static Lines RunLog(const Lines& cleanup)
    {
        Lines lines = {"Begin To Install Driver",
                       "The Install Mode is",
                       "The Current System is 1",
                       "The Install version is 5",
                       "The Current folder have include inf num is 3",
                       "The Current folder have include sys num  is 2",
                       "SearchAndDelOemFile begin"};
        Append(lines, cleanup);
        lines.push_back("SearchAndDelOemFile end");
        return lines;
    }

    // The store as it was before the test, with the OEM INFs that stay.
    Names StoreKeeping(const std::vector<OemInf>& infs) const
    {
        // Entries with a match are left out together with their PNF, since the cleanup removes
        // both.
        Names names = storeBefore_;
        for (const OemInf& inf : infs) {
            if (inf.match)
                continue;
            names.insert(inf.name);
            if (inf.pnf)
                names.insert(PnfName(inf.name));
        }
        return names;
    }

    SetupToolKit kit_;
    Names storeBefore_;
    Names driversBefore_;

private:
    // Throws because a name the table lacks makes the expected log meaningless; the framework
    // reports the exception as a failure of the test.
    static const OemInf& Find(const std::vector<OemInf>& infs, const std::wstring& name)
    {
        const auto it = std::find_if(infs.begin(), infs.end(), [&](const OemInf& inf) { return inf.name == name; });
        if (it == infs.end())
            throw std::runtime_error("the search met an OEM INF that the test did not seed: " + Narrow(name));
        return *it;
    }
    static const PackageInf& FindPackage(const std::wstring& name)
    {
        for (const PackageInf& inf : kPackageInfs) {
            if (name == inf.name)
                return inf;
        }
        throw std::runtime_error("unknown package INF " + Narrow(name));
    }

    // Plain paths without the long-path prefix, which Seed and RemoveSeeded add on each use.
    std::vector<std::wstring> seeded_;
};

// Copies of the package, read-only ones, one without its PNF; foreign INFs and an INF whose
// ID cannot be read stay.
const std::vector<OemInf> kMixedStore = {
    {L"oem9901.inf", kOldModemInf, false, true, kModemId, L"modem.inf"},
    {L"oem9902.inf", kDiagInf, true, true, kDiagId, L"diag.inf"},
    {L"oem9903.inf", kForeignInf, false, true, "USB\\VID_9999&PID_0001", nullptr},
    {L"oem9904.inf", kNotesInf, false, true, nullptr, nullptr},
    {L"oem9905.inf", kModemInf, false, false, kModemId, L"modem.inf"},
    {L"oem9906.inf", kPortFirstInf, true, true, "USB\\VID_1234&PID_00A1&MI_01", nullptr},
};

TEST_F(CleanupRunTest, InstallAndUninstallRemoveThePackagesCopiesOnly)
{
    for (const wchar_t* mode : {L"-u", L"-i"}) {
        SCOPED_TRACE(Narrow(mode));
        DeleteSetupLog();
        SeedStore(kMixedStore);
        // One copy is read-only and one is not, and both have to go. The third name is not in the
        // package, so it has to stay.
        SeedDriver(L"kitmodem.sys", true);
        SeedDriver(L"kitdiag.sys", false);
        SeedDriver(L"kitother.sys", false);
        // Has to be worked out before the run: it searches the store, from which the run then
        // removes files.
        const Lines expected = RunLog(ExpectedCleanup(kMixedStore));

        EXPECT_EQ(kit_.Run(mode), 0);

        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), expected));
        EXPECT_EQ(Listing(InfStoreDir()), StoreKeeping(kMixedStore));
        Names drivers = driversBefore_;
        drivers.insert(L"kitother.sys");
        EXPECT_EQ(Listing(DriversDir()), drivers);
        // The second mode needs a fresh start: the INFs the first one kept, among them the
        // read-only oem9906.inf, would otherwise still lie where SeedStore writes.
        RemoveSeeded();
    }
}

TEST_F(CleanupRunTest, StoreWithoutOemInfsIsLeftAlone)
{
    // The driver copy goes even though no OEM INF is found, so the drivers directory ends as it
    // was before the seeding.
    SeedDriver(L"kitdiag.sys", true);

    EXPECT_EQ(kit_.Run(L"-u"), 0);

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), RunLog({"NOT Search the File Handle"})));
    EXPECT_EQ(Listing(InfStoreDir()), storeBefore_);
    EXPECT_EQ(Listing(DriversDir()), driversBefore_);
}

TEST_F(CleanupRunTest, OnlyStrangersInTheStoreAreAllKept)
{
    // The copies differ in why they stay: a foreign ID, no readable ID, and a package ID that is
    // only second in the package's own INF.
    const std::vector<OemInf> store = {
        {L"oem9903.inf", kForeignInf, false, true, "USB\\VID_9999&PID_0001", nullptr},
        {L"oem9904.inf", kNotesInf, true, true, nullptr, nullptr},
        {L"oem9906.inf", kPortFirstInf, false, true, "USB\\VID_1234&PID_00A1&MI_01", nullptr},
    };
    SeedStore(store);
    const Lines expected = RunLog(ExpectedCleanup(store));

    EXPECT_EQ(kit_.Run(L"-u"), 0);

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), expected));
    EXPECT_EQ(Listing(InfStoreDir()), StoreKeeping(store));
}

// C:\windows\inf\ and a name of 250 characters pass MAX_PATH: that copy is left alone, and
// nothing is cut into the name of another file.
TEST_F(CleanupRunTest, OemInfWhosePathWouldNotFitIsLeftAlone)
{
    // 3 + 243 + 4 characters make 250, within the 255 a single file name may have; it is the whole
    // path that gets too long.
    const std::wstring longName = L"oem" + std::wstring(243, L'9') + L".inf";
    // With C:\windows\inf that is 14 + 1 + 250 = 265 against 260. A shorter store path would leave
    // the case untested, so it fails here.
    ASSERT_GE(InfStoreDir().size() + 1 + longName.size(), static_cast<size_t>(MAX_PATH));
    const std::vector<OemInf> store = {
        {longName, kModemInf, false, true, kModemId, nullptr, true},
        {L"oem9901.inf", kModemInf, false, true, kModemId, L"modem.inf"},
    };
    SeedStore(store);
    const Lines expected = RunLog(ExpectedCleanup(store));

    EXPECT_EQ(kit_.Run(L"-u"), 0);

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), expected));
    EXPECT_EQ(Listing(InfStoreDir()), StoreKeeping(store));
}

TEST_F(CleanupRunTest, CheckModeCleansNothing)
{
    SeedStore({kMixedStore[0]});
    SeedDriver(L"kitmodem.sys", false);

    EXPECT_EQ(kit_.Run(L"-c"), 0);

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"Begin To Install Driver", "The Install Mode is",
                                            "The Current System is 1", "The Install version is 5"}));
    // The same INF as the seeded one but with no match, so that StoreKeeping counts it and its PNF
    // among the files that stay.
    EXPECT_EQ(Listing(InfStoreDir()), StoreKeeping({{L"oem9901.inf", kOldModemInf, false, true, kModemId, nullptr}}));
    EXPECT_TRUE(FileExists(DriversDir() + L"\\kitmodem.sys"));
}

}  // namespace
