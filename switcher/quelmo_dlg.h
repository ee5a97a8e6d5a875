#pragma once

#include "dlgapp/dialog.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>

constexpr size_t kPathBytes = MAX_PATH;
// "\\?\X:" and its terminator.
constexpr size_t kDevicePathBytes = 8;

// The switch window: invisible, it opens the switch log and one second later runs the
// switch pass once (find the card's CD-ROM, confirm it is USB storage, eject it), then ends.
class CQuelmoDlg : public CDialog {
public:
    explicit CQuelmoDlg(HWND parent = nullptr);

    // Scans the drives for the card's virtual CD-ROM, logging each, and records the picked
    // drive in m_cDrive. diskName, when given, receives the picked drive's device path and
    // must hold kDevicePathBytes. True when a drive matched.
    bool GetDiskName(char* diskName);
    // True when the mount manager's record of the drive names a USB storage device.
    static bool CheckUsbStorage(char drive);
    // Opens the drive as a CD audio device and opens its door, with the removal-warning
    // watcher running.
    void EjectDisk(char drive);

    char m_cDrive = 0;

protected:
    BOOL OnInitDialog() override;
    const MessageMap& GetMessageMap() const override;

private:
    LRESULT OnSysCommand(WPARAM command, LPARAM parameter);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnQueryDragIcon(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM timerId, LPARAM);

    static const MessageMapEntry kMessageEntries[];
    static const MessageMap kMessageMap;

    void AddAboutItem();
    void RunSwitchPass();

    HICON m_hIcon;
    char m_szLogPath[kPathBytes] = {};
};

// The removal-warning watcher's thread routine; the parameter is not used.
DWORD WINAPI WatchRemovalWarning(LPVOID);
