// The drive scan with a simulated card on real drive letters: which drive is picked, what is
// logged, and descriptors that do not fit the buffer.
#include "quelmo_dlg.h"

#include "extra_drives.h"
#include "file_bytes.h"
#include "simulated_card.h"
#include "switch_log.h"
#include "switch_log_reader.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string kMatchLine = "find the tagvid is,the tagpid is Android ,MS CDROM       \n";
const std::string kMassStorageLine = "find the mass stroage\n";

// Drives C (the prefix's own), D to G (the test's), Z (cannot be opened).
class DriveScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(PresentDrives(), "CDEFGZ") << "the scan tests expect drives C, D to G and Z only";
        ASSERT_TRUE(OpenSwitchLog(Narrow(dir_ / L"KivEject.txt").c_str()));
    }
    void TearDown() override { CloseSwitchLog(); }

    // Runs the scan; returns the log it wrote.
    std::string Scan(bool& found, char* diskName = nullptr)
    {
        found = dialog_.GetDiskName(diskName);
        CloseSwitchLog();
        return ReadBytes(dir_ / L"KivEject.txt");
    }

    static Lines DriveLines(const std::string& drives)
    {
        Lines lines;
        for (char drive : drives)
            lines.push_back(DriveLine(drive));
        return lines;
    }

    ExtraDrives drives_{"DEFG"};
    TempDir dir_{L"scan"};
    SimulatedCard card_;
    CQuelmoDlg dialog_{nullptr, card_};
};

Lines operator+(Lines lines, const Lines& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST_F(DriveScanTest, FirstCardCdRomInLetterOrderWinsAndEndsTheScan)
{
    card_.SetDescriptor('E', CardCdRom());
    card_.SetDescriptor('G', CardCdRom());
    char diskName[MAX_PATH] = {};

    bool found = false;
    const std::string log = Scan(found, diskName);

    EXPECT_TRUE(found);
    EXPECT_EQ(dialog_.m_cDrive, 'E');
    EXPECT_STREQ(diskName, "\\\\?\\E:");
    EXPECT_TRUE(SwitchLogIs(log, DriveLines("CDE") + Lines{kMatchLine, kMassStorageLine}));
    EXPECT_EQ(card_.QueriedDrives(), "CDE");
    // Every volume was closed again, the picked one too.
    for (const SimulatedCard::Query& query : card_.Queries())
        EXPECT_EQ(GetHandleInformation(query.device, nullptr), FALSE) << query.drive;
}

TEST_F(DriveScanTest, MatchOfAnotherTypeIsRecordedButACdRomAfterItWins)
{
    card_.SetDescriptor('D', Descriptor(0, "Android ", "MS CDROM       "));
    card_.SetDescriptor('F', CardCdRom());

    bool found = false;
    const std::string log = Scan(found);

    EXPECT_TRUE(found);
    EXPECT_EQ(dialog_.m_cDrive, 'F');
    EXPECT_TRUE(SwitchLogIs(log, DriveLines("CD") + Lines{kMatchLine} + DriveLines("EF") +
                                     Lines{kMatchLine, kMassStorageLine}));
}

TEST_F(DriveScanTest, OnlyMatchesOfAnotherTypeGiveTheLastOneAfterAFullScan)
{
    card_.SetDescriptor('D', Descriptor(0, "Android ", "MS CDROM       "));
    card_.SetDescriptor('F', Descriptor(7, "Android ", "MS CDROM       "));
    char diskName[MAX_PATH] = {};

    bool found = false;
    const std::string log = Scan(found, diskName);

    EXPECT_TRUE(found);
    EXPECT_EQ(dialog_.m_cDrive, 'F');
    EXPECT_STREQ(diskName, "\\\\?\\F:");
    EXPECT_TRUE(SwitchLogIs(log, DriveLines("CD") + Lines{kMatchLine} + DriveLines("EF") +
                                     Lines{kMatchLine} + DriveLines("GZ")));
}

TEST_F(DriveScanTest, NearMissesAndMissingTextsDoNotMatch)
{
    struct Case {
        const char* vendor;
        const char* product;
    };
    const Case cases[] = {
        {"android ", "MS CDROM       "},
        {"Android", "MS CDROM       "},
        {"Android  ", "MS CDROM       "},
        {"Android ", "MS CDROM        "},
        {"Android ", "MS CDROM      "},
        {"Android ", "MS CDROM"},
        {"Android ", "ms cdrom       "},
        {nullptr, "MS CDROM       "},
        {"Android ", nullptr},
        {nullptr, nullptr},
        {"(NULL)", "(NULL)"},
    };
    for (const Case& c : cases) {
        SimulatedCard card;
        card.SetDescriptor('E', Descriptor(5, c.vendor, c.product));
        CQuelmoDlg dialog(nullptr, card);
        dialog.m_cDrive = 'Q';
        ASSERT_TRUE(OpenSwitchLog(Narrow(dir_ / L"KivEject.txt").c_str()));

        EXPECT_FALSE(dialog.GetDiskName(nullptr));
        CloseSwitchLog();

        const std::string label = std::string("[") + (c.vendor ? c.vendor : "0") + "][" +
                                  (c.product ? c.product : "0") + "]";
        EXPECT_EQ(dialog.m_cDrive, 'Q') << label;
        EXPECT_TRUE(SwitchLogIs(ReadBytes(dir_ / L"KivEject.txt"), DriveLines("CDEFGZ"))) << label;
    }
}

TEST_F(DriveScanTest, TextsThatRunPastTheBufferAreNeverRead)
{
    constexpr size_t kBuffer = 551;
    const std::string vendor = "Android ";
    const std::string product = "MS CDROM       ";
    // The device answers with more than the buffer holds; the query returns the first 551
    // bytes. The texts sit at the given offsets, each followed by its terminator.
    auto answer = [&](DWORD vendorOffset, DWORD productOffset) {
        std::string bytes = RawDescriptor(5, vendorOffset, productOffset, kBuffer + 40);
        if (vendorOffset < bytes.size())
            PlaceText(bytes, vendorOffset, vendor + '\0');
        if (productOffset < bytes.size())
            PlaceText(bytes, productOffset, product + '\0');
        return bytes;
    };
    const DWORD vendorEndingAtLastByte = kBuffer - 1 - vendor.size();
    const DWORD productEndingAtLastByte = kBuffer - 1 - product.size();
    struct Case {
        const char* what;
        std::string descriptor;
        bool matches;
    };
    const Case cases[] = {
        {"both terminators inside", answer(vendorEndingAtLastByte, 100), true},
        {"product terminator is the last byte", answer(100, productEndingAtLastByte), true},
        {"vendor terminator past the buffer", answer(vendorEndingAtLastByte + 1, 100), false},
        {"product terminator past the buffer", answer(100, productEndingAtLastByte + 1), false},
        {"vendor starting past the buffer", answer(kBuffer, 100), false},
        {"product starting past the buffer", answer(100, kBuffer + 8), false},
        {"vendor offset far out", answer(0xFFFFFFF0u, 100), false},
        {"product offset far out", answer(100, 0x7FFFFFFFu), false},
    };

    for (const Case& c : cases) {
        SimulatedCard card;
        card.SetDescriptor('E', c.descriptor);
        CQuelmoDlg dialog(nullptr, card);

        EXPECT_EQ(dialog.GetDiskName(nullptr), c.matches) << c.what;
        if (c.matches) {
            EXPECT_EQ(dialog.m_cDrive, 'E') << c.what;
        }
        for (const SimulatedCard::Query& query : card.Queries())
            EXPECT_EQ(query.size, kBuffer) << c.what << ", drive " << query.drive;
    }
}

TEST_F(DriveScanTest, DriveWhoseQueryFailsIsSkippedWithoutAFurtherLine)
{
    card_.FailQuery('D');
    card_.SetDescriptor('E', CardCdRom());

    bool found = false;
    const std::string log = Scan(found);

    EXPECT_TRUE(found);
    EXPECT_EQ(dialog_.m_cDrive, 'E');
    EXPECT_TRUE(SwitchLogIs(log, DriveLines("CDE") + Lines{kMatchLine, kMassStorageLine}));
}

TEST_F(DriveScanTest, NoMatchLogsEveryDriveAndQueriesEveryVolumeThatOpens)
{
    bool found = false;
    const std::string log = Scan(found);

    EXPECT_FALSE(found);
    EXPECT_TRUE(SwitchLogIs(log, DriveLines("CDEFGZ")));
    // Z: cannot be opened as a volume; every other drive is asked once.
    EXPECT_EQ(card_.QueriedDrives(), "CDEFG");
}

}  // namespace
