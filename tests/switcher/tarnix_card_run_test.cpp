// The real tarnix.exe as a process of its own with the simulated card's driver in the prefix:
// it finds the card's CD-ROM through the storage query, confirms it through the mount
// manager's record, ejects it through MCI and dismisses the removal warning, or leaves a drive
// alone that is not the card.
#include "clock.h"
#include "extra_drives.h"
#include "kit_paths.h"
#include "mount_record.h"
#include "process.h"
#include "simulated_card.h"
#include "switch_log_reader.h"
#include "warning_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const Lines kConfirmed = {"find the HalvernCDROM\n"};
constexpr long kDismissed = 10;
constexpr DWORD kDescriptorBytes = 551;

class TarnixCardRun : public ::testing::Test {
protected:
    void SetUp() override { DeleteSwitchLog(); }
    void TearDown() override { DeleteSwitchLog(); }

    // Runs tarnix.exe to its end; returns its lifetime in milliseconds.
    ULONGLONG Run()
    {
        ChildProcess tarnix(KIT_TARNIX_EXE, Quoted(KIT_TARNIX_EXE));
        EXPECT_TRUE(tarnix.Started());
        EXPECT_EQ(tarnix.Wait(static_cast<DWORD>(ProcessEndsBound())), 0);
        return Lifetime(tarnix);
    }

    SimulatedCard card_;
};

TEST_F(TarnixCardRun, SwitchesTheCardAndDismissesTheWarning)
{
    card_.Plug(kCardDrive, CardCdRom());
    MountRecord record(kCardDrive, StoredName(kCardStorageName));
    WarningWindow warning;
    ASSERT_TRUE(warning.Shown());
    const std::string scanned = {'C', kCardDrive};
    ASSERT_EQ(PresentDrives(), scanned + "Z");

    const ULONGLONG lifetime = Run();

    EXPECT_TRUE(SwitchLogIs(ReadSwitchLog(), ScanOnlyLog(scanned) + kCardFound + kConfirmed));
    EXPECT_EQ(warning.WaitForExit(static_cast<DWORD>(ProcessEndsBound())), kDismissed);
    WarningWindow::Receipt receipt;
    ASSERT_TRUE(warning.ReadReceipt(receipt));
    EXPECT_EQ(receipt.wParam, 10u);
    EXPECT_EQ(receipt.lParam, 1);

    // The scan opens the card's volume and asks for its standard device descriptor (property
    // 0, type 0) into 551 bytes; then MCI opens the drive and, a second later, ejects it, once.
    // The MCI device is left open: the process end closes it.
    const std::string k(1, kCardDrive);
    EXPECT_EQ(card_.Trace(), (Lines{k + ": open", k + ": query 12 -> 551 bytes, property 0, type 0", k + ": close",
                                    k + ": open", k + ": eject", k + ": close"}));
    const std::vector<SimulatedCard::Request> requests = card_.Requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_GE(requests[4].ms - requests[3].ms, 1000u - kSleepTickMs) << "the door opened less than a second after the open";
    // The watcher starts before that second (the eject's tests hold the order of its calls), so
    // it has a second to find the warning before the door opens; a machine too busy to let it
    // look within that second is said so.
    if (receipt.tick >= requests[4].ms)
        std::cout << "the watcher found the warning only " << receipt.tick - requests[4].ms
                  << " ms after the door opened: the machine kept it from looking in time\n";
    // The card's CD-ROM is gone: it came back as a modem.
    EXPECT_EQ(PresentDrives(), "CZ");

    // One second of timer, a tenth of confirmation pause, one second before the door: the
    // switch window's tests hold that these are all its waits.
    EXPECT_GE(lifetime, 2100u);
}

TEST_F(TarnixCardRun, CardWhoseRecordDoesNotNameUsbStorageIsNotEjected)
{
    card_.Plug(kCardDrive, CardCdRom());
    MountRecord record(kCardDrive, StoredName(L"\\??\\IDE#CdRomAndroid_MS_CDROM#5&1f&0&1.0.0#"));
    WarningWindow warning;
    ASSERT_TRUE(warning.Shown());

    Run();

    EXPECT_TRUE(SwitchLogIs(ReadSwitchLog(), ScanOnlyLog({'C', kCardDrive}) + kCardFound));
    EXPECT_TRUE(card_.Ejects().empty());
    // No watcher ran: the warning stays.
    EXPECT_EQ(warning.WaitForExit(0), ChildProcess::kTimedOut);
    const std::string k(1, kCardDrive);
    EXPECT_EQ(card_.Trace(), (Lines{k + ": open", k + ": query 12 -> 551 bytes, property 0, type 0", k + ": close"}));
}

TEST_F(TarnixCardRun, IdentityOneCharacterOffIsNotTheCard)
{
    struct Case {
        const char* what;
        const char* vendor;
        const char* product;
    };
    const Case cases[] = {
        {"vendor in lower case", "android ", "MS CDROM       "},
        {"vendor without its blank", "Android", "MS CDROM       "},
        {"product with eight blanks", "Android ", "MS CDROM        "},
    };
    for (const Case& c : cases) {
        SimulatedCard card;
        card.Plug(kCardDrive, Descriptor(5, c.vendor, c.product));
        MountRecord record(kCardDrive, StoredName(kCardStorageName));

        Run();

        EXPECT_TRUE(SwitchLogIs(ReadSwitchLog(), ScanOnlyLog({'C', kCardDrive, 'Z'}))) << c.what;
        EXPECT_TRUE(card.Ejects().empty()) << c.what;
    }
}

// The scan's cases: which drive is picked among the drives before and around the card.
TEST_F(TarnixCardRun, ThePickedDriveAmongOthers)
{
    const std::string otherType = Descriptor(0, "Android ", "MS CDROM       ");
    // The product text starts inside the 551 bytes and ends beyond them.
    std::string cutShort = RawDescriptor(5, 40, kDescriptorBytes - 4, 40);
    PlaceText(cutShort, 40, std::string("Android ") + '\0');
    PlaceText(cutShort, kDescriptorBytes - 4, std::string("MS CDROM       ") + '\0');
    struct Case {
        const char* what;
        std::vector<std::pair<char, std::string>> drives;  // no answer: the query fails
        std::string extraDrives;                            // volumes of drive C under more letters
        Lines log;
        bool ejected;
    };
    const Case cases[] = {
        {"a matching drive of another type before the card",
         {{'D', otherType}, {kCardDrive, CardCdRom()}},
         "",
         ScanOnlyLog({'C', 'D'}) + Lines{kCardMatchLine, DriveLine(kCardDrive)} + kCardFound + kConfirmed,
         true},
        {"only a matching drive of another type",
         {{'D', otherType}},
         "",
         ScanOnlyLog("CD") + Lines{kCardMatchLine, DriveLine('Z'), "find the GetDiskName\n"} + kConfirmed,
         false},
        {"the card behind other drives",
         {{'G', Descriptor(5, "HL-DT-ST", "DVDRAM GH24NSD1")}, {kCardDrive, CardCdRom()}},
         "DEF",
         ScanOnlyLog({'C', 'D', 'E', 'F', 'G', kCardDrive}) + kCardFound + kConfirmed,
         true},
        {"a drive whose query fails before the card",
         {{'D', ""}, {kCardDrive, CardCdRom()}},
         "",
         ScanOnlyLog({'C', 'D', kCardDrive}) + kCardFound + kConfirmed,
         true},
        {"the card's product cut short by the buffer",
         {{kCardDrive, cutShort}},
         "",
         ScanOnlyLog({'C', kCardDrive, 'Z'}),
         false},
    };
    for (const Case& c : cases) {
        SimulatedCard card;
        ExtraDrives extra(c.extraDrives);
        for (const auto& [drive, answer] : c.drives) {
            if (answer.empty())
                card.PlugFailing(drive);
            else
                card.Plug(drive, answer);
        }
        MountRecord cardRecord(kCardDrive, StoredName(kCardStorageName));
        MountRecord otherRecord('D', StoredName(kCardStorageName));

        Run();

        EXPECT_TRUE(SwitchLogIs(ReadSwitchLog(), c.log)) << c.what;
        const std::vector<SimulatedCard::Request> ejects = card.Ejects();
        ASSERT_EQ(ejects.size(), c.ejected ? 1u : 0u) << c.what;
        if (c.ejected) {
            EXPECT_EQ(ejects[0].drive, kCardDrive) << c.what;
        }
    }
}

}  // namespace
