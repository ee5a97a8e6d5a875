// What the system made of the card's nodes in its modem mode, read as any program on the PC
// reads it, through the Setup API: each node's IDs, the driver installed on it, whether that
// driver started and answers, and what the package's filter read of the setup tool's flags
// there. No test framework: the walkthrough's helper uses it too.
#pragma once

#include "card_protocol.h"

#include <windows.h>

#include <string>
#include <vector>

// One flag as the filter left it under the node's device key: the type and the bytes it read.
struct FlagReading {
    bool read = false;
    DWORD type = REG_NONE;
    std::string bytes;
};

struct CardNode {
    std::wstring instanceId;
    std::vector<std::wstring> hardwareIds;
    std::vector<std::wstring> compatibleIds;
    // The node's driver key: empty when no driver is installed.
    std::wstring infPath;
    std::wstring infSection;
    std::wstring service;
    // UpperFilters as the installation wrote it: the node's own value, or where Wine's setupapi
    // puts an INF's DDInstall.HW lines, the node's Device Parameters.
    std::vector<std::wstring> upperFilters;
    // The node's interfaces that its driver enabled (a started driver does), and whether one of
    // them opens.
    std::vector<std::wstring> interfaces;
    bool opens = false;
    // How often the filter read the flags for this node, and what it read the last time.
    DWORD flagReads = 0;
    FlagReading needShift;
    FlagReading driverState;
};

// The card's USB device ID in this modem mode: USB\VID_vvvv&PID_pppp.
std::wstring CardDeviceId(const KitCardModem& modem);
// The nodes whose instance ID begins with `deviceId` (the card's device and its functions), in
// the order in which a walk of the USB enumerator's nodes meets them, plugged in or not.
std::vector<CardNode> CardNodes(const std::wstring& deviceId);
// A flag value under key as it stands: its type and bytes, or not read when it is missing.
FlagReading ReadFlag(HKEY key, const wchar_t* name);
// A flag as a reader would say it: REG_SZ, the text "1", one byte 0x31.
std::string DescribeFlag(const FlagReading& flag);
std::string Utf8(const std::wstring& text);
