#include "quelmo_dlg.h"

#include "handles.h"

#include <cstdio>

namespace {

constexpr char kMountedDevicesKey[] = "SYSTEM\\MountedDevices";
constexpr size_t kValueNameBytes = 20;
constexpr DWORD kRecordBytes = 260;
// A stored device name starts with \??\, never with the bus name itself.
constexpr size_t kFirstSearchPosition = 4;
constexpr wchar_t kUsbStorage[] = L"USBSTOR";
constexpr size_t kUsbStorageChars = 7;
// Gives the storage stack a moment before the eject.
constexpr DWORD kConfirmPauseMs = 100;

// The record is UTF-16LE text up to its first zero character or the end of the data; an
// odd last byte is not a character.
bool NamesUsbStorage(const BYTE* data, DWORD size)
{
    size_t length = 0;
    while (length < size / 2 && (data[2 * length] != 0 || data[2 * length + 1] != 0))
        ++length;
    for (size_t p = kFirstSearchPosition; p + kUsbStorageChars <= length; ++p) {
        size_t matched = 0;
        while (matched < kUsbStorageChars &&
               data[2 * (p + matched)] == static_cast<BYTE>(kUsbStorage[matched]) &&
               data[2 * (p + matched) + 1] == 0)
            ++matched;
        if (matched == kUsbStorageChars)
            return true;
    }
    return false;
}

}  // namespace

bool CQuelmoDlg::CheckUsbStorage(char drive)
{
    char valueName[kValueNameBytes] = {};
    snprintf(valueName, sizeof valueName, "\\DosDevices\\%c:", drive);

    RegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMountedDevicesKey, 0, KEY_QUERY_VALUE, key.Receive()) !=
        ERROR_SUCCESS)
        return false;
    BYTE data[kRecordBytes] = {};
    DWORD type = 0;
    DWORD size = kRecordBytes;
    if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return false;
    key.Reset();

    if (!NamesUsbStorage(data, size))
        return false;
    Sleep(kConfirmPauseMs);
    return true;
}
