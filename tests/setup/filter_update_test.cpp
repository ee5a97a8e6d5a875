// UpdateFilterDriver on INF fixtures, against device nodes in the prefix. The update function
// that the tool looks up in newdev.dll is held through this program's import of
// kernel32!GetProcAddress: every call is recorded, and goes on to the library where Wine can
// give the outcome (it installs on a node that carries the ID); failures that Wine never
// reports are scripted.
#include "filter_update.h"

#include "file_bytes.h"
#include "folder_snapshot.h"
#include "package_inventory.h"
#include "phantom_device.h"
#include "setup_log_reader.h"
#include "system_library_swap.h"
#include "temp_dir.h"
#include "update_driver_calls.h"

#include <windows.h>
#include <newdev.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The filter INF of a made-up card; %id1% and %id2% are filled per test.
std::string FilterInf(const std::string& id1, const std::string& id2)
{
    return "[Version]\r\n"
           "Signature=\"$WINDOWS NT$\"\r\n"
           "Class=USB\r\n"
           "ClassGuid={36FC9E60-C465-11CF-8056-444553540000}\r\n"
           "Provider=%Maker%\r\n"
           "\r\n"
           "[Manufacturer]\r\n"
           "%Maker%=FilterModels\r\n"
           "\r\n"
           "[FilterModels]\r\n"
           "%FirstDesc%=FilterInstall," + id1 + "\r\n"
           "%SecondDesc%=FilterInstall," + id2 + "\r\n"
           "\r\n"
           "[FilterInstall]\r\n"
           "\r\n"
           "[FilterInstall.Services]\r\n"
           "AddService=,2\r\n"
           "\r\n"
           "[Strings]\r\n"
           "Maker=\"Test Card Maker\"\r\n"
           "FirstDesc=\"Test card filter, first model\"\r\n"
           "SecondDesc=\"Test card filter, second model\"\r\n";
}

class FilterUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        const std::wstring folder = package_.Path() + L"\\";
        wcscpy(g_driverFolderPath, folder.c_str());
    }
    void TearDown() override { DeleteSetupLog(); }

    // From now on the update function the tool finds has these outcomes, in call order;
    // without a script, the library's own.
    void Script(UpdateDriverCalls::Script script)
    {
        update_.reset();
        update_ = std::make_unique<UpdateDriverCalls>(std::move(script));
        ASSERT_TRUE(update_->Ready());
    }
    const std::vector<UpdateDriverCalls::Call>& Calls() const { return update_->seen; }

    // Every call as the library must get it: no window to own its dialogs, the INF by its
    // full path, force and nothing else, and a restart indication for the library to fill
    // rather than to ask for a restart itself; the function comes from the system's newdev.dll.
    void ExpectCallsOf(const std::wstring& infName, const std::vector<std::wstring>& hardwareIds)
    {
        ASSERT_EQ(Calls().size(), hardwareIds.size());
        for (size_t i = 0; i < Calls().size(); ++i) {
            const UpdateDriverCalls::Call& call = Calls()[i];
            EXPECT_EQ(call.parent, nullptr) << "call " << i << ": no parent window";
            EXPECT_EQ(call.hardwareId, hardwareIds[i]) << "call " << i;
            EXPECT_EQ(call.infPath, InfPath(infName)) << "call " << i << ": the full path";
            EXPECT_EQ(call.flags, static_cast<DWORD>(INSTALLFLAG_FORCE)) << "call " << i << ": force and nothing else";
            EXPECT_TRUE(call.restartGiven) << "call " << i << ": the library must not ask for a restart itself";
            // The ID's line is in the log before its call: a call that hangs leaves the log
            // naming the ID it hangs on. Its outcome's line only after it.
            std::vector<std::string> logged;
            ASSERT_TRUE(SplitSetupLog(call.logAtCall, logged)) << "call " << i;
            ASSERT_FALSE(logged.empty()) << "call " << i << ": nothing logged before it";
            EXPECT_EQ(logged.back(), "Filter Need Update the HardWareId is " + Narrow(hardwareIds[i])) << "call " << i;
            EXPECT_EQ(std::count(logged.begin(), logged.end(), "Filter Update Successful"), 0) << "call " << i;
        }
        ASSERT_EQ(update_->lookedUpIn.size(), 1u) << "looked up once";
        EXPECT_EQ(_wcsicmp(update_->lookedUpIn[0].c_str(), SystemNewdevPath().c_str()), 0)
            << Narrow(update_->lookedUpIn[0]);
    }
    void AddInf(const std::wstring& name, const std::string& text) { WriteBytes(package_ / name, text); }
    std::wstring InfPath(const std::wstring& name) const { return package_ / name; }

    TempDir package_{L"filter"};
    FolderSnapshot infStore_{InfStoreDir()};  // installing copies the INF into the store
    std::unique_ptr<UpdateDriverCalls> update_;
};

const char kIdA[] = "USB\\VID_1D6B&PID_0F01&MI_00";
const char kIdB[] = "USB\\VID_1D6B&PID_0F02&MI_00";

TEST_F(FilterUpdateTest, InstallsOnTheFirstListedIdThatIsPresentAndStops)
{
    PhantomDevice first(L"USB\\VID_1D6B&PID_0F01&MI_00\\FILTERTEST1", {Widen(kIdA)});
    PhantomDevice second(L"USB\\VID_1D6B&PID_0F02&MI_00\\FILTERTEST2", {Widen(kIdB)});
    AddInf(L"Pellorad.inf", FilterInf(kIdA, kIdB));
    Script(nullptr);  // Wine's own outcome, recorded

    EXPECT_TRUE(UpdateFilterDriver(L"Pellorad.inf"));

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"Filter Need Update the HardWareId is " + std::string(kIdA),
                                            "Filter Update Successful"}));
    ExpectCallsOf(L"Pellorad.inf", {Widen(kIdA)});
    EXPECT_EQ(first.Property(SPDRP_DEVICEDESC), L"Test card filter, first model");
    EXPECT_EQ(first.DriverValue(L"InfSection"), L"FilterInstall");
    EXPECT_EQ(second.Property(SPDRP_DRIVER), L"") << "only the first present ID is installed";
}

// The call itself is held with the upper-cased ID: Wine's library matches IDs case-sensitively,
// but a Windows (or a later Wine) that matched either case would install from a lower-case
// call just as well.
TEST_F(FilterUpdateTest, LowerCaseIdIsLoggedAndInstalledInUpperCase)
{
    PhantomDevice device(L"USB\\VID_1D6B&PID_0F01&MI_00\\FILTERTEST3", {Widen(kIdA)});
    AddInf(L"Pellorad.inf", FilterInf("usb\\vid_1d6b&pid_0f01&mi_00", kIdB));
    Script(nullptr);  // Wine's own outcome, recorded

    EXPECT_TRUE(UpdateFilterDriver(L"Pellorad.inf"));

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"Filter Need Update the HardWareId is " + std::string(kIdA),
                                            "Filter Update Successful"}));
    ExpectCallsOf(L"Pellorad.inf", {Widen(kIdA)});
    EXPECT_EQ(device.DriverValue(L"InfSection"), L"FilterInstall");
}

TEST_F(FilterUpdateTest, EveryIdIsTriedWhenNoneInstalls)
{
    Script(UpdateDriverCalls::Always(FALSE));
    AddInf(L"pellorad.INF", FilterInf(kIdA, "usb\\vid_1d6b&pid_0f02"));

    EXPECT_TRUE(UpdateFilterDriver(L"pellorad.INF"));

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"Filter Need Update the HardWareId is " + std::string(kIdA),
                                            "Filter Need Update the HardWareId is USB\\VID_1D6B&PID_0F02"}));
    ExpectCallsOf(L"pellorad.INF", {Widen(kIdA), L"USB\\VID_1D6B&PID_0F02"});
}

TEST_F(FilterUpdateTest, SecondIdIsTriedAfterTheFirstFails)
{
    Script(UpdateDriverCalls::InTurn({FALSE, TRUE}));
    AddInf(L"Pellorad.inf", FilterInf(kIdA, kIdB));

    EXPECT_TRUE(UpdateFilterDriver(L"Pellorad.inf"));

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"Filter Need Update the HardWareId is " + std::string(kIdA),
                                            "Filter Need Update the HardWareId is " + std::string(kIdB),
                                            "Filter Update Successful"}));
    ExpectCallsOf(L"Pellorad.inf", {Widen(kIdA), Widen(kIdB)});
}

TEST_F(FilterUpdateTest, ModelLineWithoutHardwareIdIsLoggedAndSkipped)
{
    Script(UpdateDriverCalls::Always(TRUE));
    AddInf(L"Pellorad.inf", "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n"
                            "[Manufacturer]\r\nMaker=Models\r\n"
                            "[Models]\r\nBare=FilterInstall\r\nCard=FilterInstall,USB\\VID_1D6B&PID_0F01\r\n");

    EXPECT_TRUE(UpdateFilterDriver(L"Pellorad.inf"));

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(),
                           {"filter Get the Second SetupGetStringField  Open failed,can't find the SetupGetStringField",
                            "Filter Need Update the HardWareId is USB\\VID_1D6B&PID_0F01",
                            "Filter Update Successful"}));
}

// The filter INF of a card maker's package, with twin models sections: -p tries the IDs of the
// section that 64-bit Windows installs from, whichever sections stand beside it.
TEST_F(FilterUpdateTest, TriesTheModelsThatSixtyFourBitWindowsInstallsFrom)
{
    const std::string header = "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n[Manufacturer]\r\n";
    const struct {
        const char* what;
        std::string text;
        std::wstring tried;
    } cases[] = {
        {"the amd64 twin, not the bare one",
         header + "Maker=Models,NTamd64\r\n[Models]\r\nCard=FilterInstall,USB\\VID_1D6B&PID_0F86\r\n"
                  "[Models.NTamd64]\r\nCard=FilterInstall," + kIdA + "\r\n",
         Widen(kIdA)},
        {"for x86 Windows only: the bare section, as the tool always read it",
         header + "Maker=Models,NT,NTx86\r\n[Models]\r\nCard=FilterInstall," + kIdB + "\r\n"
                  "[Models.NTx86]\r\nCard=FilterInstall,USB\\VID_1D6B&PID_0F86\r\n",
         Widen(kIdB)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteSetupLog();
        Script(UpdateDriverCalls::Always(FALSE));
        AddInf(L"Pellorad.inf", c.text);

        EXPECT_TRUE(UpdateFilterDriver(L"Pellorad.inf"));

        ExpectCallsOf(L"Pellorad.inf", {c.tried});
    }
}

struct BrokenInf {
    const char* what;
    const char* text;
    const char* line;
};

const BrokenInf kBrokenInfs[] = {
    {"no Manufacturer section",
     "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n[Models]\r\nCard=Install,USB\\VID_1D6B&PID_0F01\r\n",
     "filter Get the Manufacturer  Open failed,can't find the Manufacturer"},
    {"models section name too long for the field buffer",
     nullptr,  // built below
     "filter Get the First SetupGetStringField  Open failed,can't find the SetupGetStringField"},
    {"models section only under names decorated for other platforms",
     "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n[Manufacturer]\r\nMaker=Models,NTx86,NTarm64\r\n"
     "[Models.NTx86]\r\nCard=Install,USB\\VID_1D6B&PID_0F01\r\n"
     "[Models.NTarm64]\r\nCard=Install,USB\\VID_1D6B&PID_0F02\r\n",
     "filter Get the SetupFindFirstLine  Open failed,can't find the SetupFindFirstLine"},
    {"models only for a later Windows, none in the bare section",
     "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n[Manufacturer]\r\nMaker=Models,NTamd64.99.0\r\n"
     "[Models.NTamd64.99.0]\r\nCard=Install,USB\\VID_1D6B&PID_0F01\r\n",
     "filter Get the SetupFindFirstLine  Open failed,can't find the SetupFindFirstLine"},
};

TEST_F(FilterUpdateTest, UnreachableModelsSectionFailsWithItsLine)
{
    Script(UpdateDriverCalls::Always(TRUE));
    const std::string longName(300, 'M');
    for (const BrokenInf& c : kBrokenInfs) {
        DeleteSetupLog();
        const std::string text = c.text ? c.text
                                        : "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n[Manufacturer]\r\nMaker=" +
                                              longName + "\r\n";
        AddInf(L"Pellorad.inf", text);

        EXPECT_FALSE(UpdateFilterDriver(L"Pellorad.inf")) << c.what;

        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {c.line})) << c.what;
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(FilterUpdateTest, MissingInfFailsToOpen)
{
    EXPECT_FALSE(UpdateFilterDriver(L"Pellorad.inf"));

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"filter SetupOpenInfFile Open failed"}));
}

TEST_F(FilterUpdateTest, NoNameDoesNothing)
{
    EXPECT_FALSE(UpdateFilterDriver(nullptr));
    EXPECT_FALSE(UpdateFilterDriver(L""));

    EXPECT_EQ(ReadSetupLog(), "");
}

struct InfBehindAMissingLibrary {
    const char* what;
    const char* text;  // nullptr: no INF at all
};

// Only an INF that cannot be opened or walked would show, by a line of its own, that it was
// opened first: the library's line must be the only one.
TEST_F(FilterUpdateTest, MissingLibraryIsLoggedWithItsErrorCodeBeforeTheInfIsOpened)
{
    const std::string sound = FilterInf(kIdA, kIdB);
    const InfBehindAMissingLibrary cases[] = {
        {"sound INF", sound.c_str()},
        {"no INF", nullptr},
        {"INF without a Manufacturer section", kBrokenInfs[0].text},
    };
    SystemLibrarySwap swap(L"newdev.dll", nullptr);
    ASSERT_TRUE(swap.Ready());
    for (const InfBehindAMissingLibrary& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteSetupLog();
        DeleteFileW(InfPath(L"Pellorad.inf").c_str());
        if (c.text)
            AddInf(L"Pellorad.inf", c.text);

        EXPECT_FALSE(UpdateFilterDriver(L"Pellorad.inf"));

        EXPECT_TRUE(SetupLogIs(ReadSetupLog(),
                               {" fileter Drivers UpdateInstall: Load newdev.dll fail,error code 0x0000007E"}));
    }
}

}  // namespace
