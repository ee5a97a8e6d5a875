// The eject through MCI with a simulated card door, and the watcher against real windows of
// another process titled "Unsafe Removal of Device".
#include "quelmo_dlg.h"

#include "clock.h"
#include "simulated_card.h"
#include "warning_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

constexpr long kDismissed = 10;

ULONGLONG TimeEject(CQuelmoDlg& dialog, char drive)
{
    const ULONGLONG start = NowMs();
    dialog.EjectDisk(drive);
    return NowMs() - start;
}

TEST(EjectDisk, OpensTheDriveAsCdAudioAndOpensItsDoorASecondAfterTheWatcherStarts)
{
    WarningWindow warning;
    ASSERT_TRUE(warning.Shown());
    SimulatedCard card;
    CQuelmoDlg dialog(nullptr, card);

    const ULONGLONG took = TimeEject(dialog, 'E');

    ASSERT_EQ(card.MciCalls().size(), 2u);
    const SimulatedCard::MciCall& open = card.MciCalls()[0];
    EXPECT_EQ(open.device, 0u);
    EXPECT_EQ(open.message, static_cast<UINT>(MCI_OPEN));
    EXPECT_EQ(open.flags, 0x3300u);
    EXPECT_EQ(open.callback, 0u);
    EXPECT_EQ(open.deviceType, static_cast<UINT_PTR>(MCI_DEVTYPE_CD_AUDIO));
    EXPECT_EQ(open.element, "E:");
    EXPECT_FALSE(open.hasAlias);
    const SimulatedCard::MciCall& door = card.MciCalls()[1];
    EXPECT_EQ(door.device, SimulatedCard::kDeviceId);
    EXPECT_EQ(door.message, static_cast<UINT>(MCI_SET));
    EXPECT_EQ(door.flags, static_cast<DWORD_PTR>(MCI_SET_DOOR_OPEN));
    EXPECT_FALSE(door.hasParameters);

    // The watcher found the window at its first look and posted WM_QUIT (10, 1).
    EXPECT_EQ(warning.WaitForExit(5000), kDismissed);
    WarningWindow::Receipt receipt;
    ASSERT_TRUE(warning.ReadReceipt(receipt));
    EXPECT_EQ(receipt.wParam, 10u);
    EXPECT_EQ(receipt.lParam, 1);
    // The warning got its message right after the watcher started, long before the door.
    EXPECT_LT(receipt.tick, door.tick);
    EXPECT_GE(door.tick - receipt.tick, 800u) << "the door opened too soon after the watcher started";
    EXPECT_GE(door.tick - open.tick, 1000u);
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 3000u);
}

TEST(EjectDisk, WatcherKeepsLookingUntilTheWarningShowsUp)
{
    SimulatedCard card;
    CQuelmoDlg dialog(nullptr, card);
    std::unique_ptr<WarningWindow> warning;

    // The warning appears while the eject waits for its door command.
    std::thread late([&] {
        Sleep(200);
        warning = std::make_unique<WarningWindow>();
    });
    dialog.EjectDisk('F');
    late.join();

    // The watcher may well dismiss it before this test sees it come up.
    EXPECT_EQ(warning->WaitForExit(5000), kDismissed);
    ASSERT_EQ(card.MciCalls().size(), 2u);
    EXPECT_EQ(card.MciCalls()[0].element, "F:");
}

TEST(EjectDisk, OnlyOneOfTwoWarningsIsDismissed)
{
    WarningWindow first;
    WarningWindow second;
    ASSERT_TRUE(first.Shown());
    ASSERT_TRUE(second.Shown());
    SimulatedCard card;
    CQuelmoDlg dialog(nullptr, card);

    dialog.EjectDisk('E');
    Sleep(300);

    const bool firstDismissed = !first.Running();
    const bool secondDismissed = !second.Running();
    EXPECT_NE(firstDismissed, secondDismissed);
    EXPECT_EQ((firstDismissed ? first : second).WaitForExit(0), kDismissed);
}

TEST(EjectDisk, DriveThatMciCannotOpenGetsNoWatcherAndNoDoorCommand)
{
    WarningWindow warning;
    ASSERT_TRUE(warning.Shown());
    SimulatedCard card;
    card.SetOpenResult(SimulatedCard::kCannotOpen);
    CQuelmoDlg dialog(nullptr, card);

    const ULONGLONG took = TimeEject(dialog, 'E');

    ASSERT_EQ(card.MciCalls().size(), 1u);
    EXPECT_EQ(card.MciCalls()[0].message, static_cast<UINT>(MCI_OPEN));
    EXPECT_LT(took, 500u);
    // A watcher would have found the window at its first look.
    EXPECT_EQ(warning.WaitForExit(500), ChildProcess::kTimedOut);
}

TEST(EjectDisk, SystemMciCannotOpenAPrefixDriveAsCdAudio)
{
    WarningWindow warning;
    ASSERT_TRUE(warning.Shown());
    CQuelmoDlg dialog(nullptr);

    const ULONGLONG took = TimeEject(dialog, 'C');

    EXPECT_LT(took, 1000u);
    EXPECT_EQ(warning.WaitForExit(500), ChildProcess::kTimedOut);
}

}  // namespace
