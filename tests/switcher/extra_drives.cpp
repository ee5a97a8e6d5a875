#include "extra_drives.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

std::string DeviceName(char letter)
{
    return std::string(1, letter) + ":";
}

}  // namespace

ExtraDrives::ExtraDrives(const std::string& letters)
{
    char target[MAX_PATH] = {};
    if (!QueryDosDeviceA("C:", target, MAX_PATH)) {
        ADD_FAILURE() << "drive C: has no device, error " << GetLastError();
        return;
    }
    target_ = target;
    const std::string present = PresentDrives();
    for (char letter : letters) {
        if (present.find(letter) != std::string::npos) {
            ADD_FAILURE() << "drive " << letter << ": exists already";
            continue;
        }
        if (!DefineDosDeviceA(DDD_RAW_TARGET_PATH, DeviceName(letter).c_str(), target_.c_str())) {
            ADD_FAILURE() << "cannot define drive " << letter << ":, error " << GetLastError();
            continue;
        }
        defined_ += letter;
    }
}

ExtraDrives::~ExtraDrives()
{
    for (char letter : defined_)
        DefineDosDeviceA(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE,
                         DeviceName(letter).c_str(), target_.c_str());
}

std::string PresentDrives()
{
    std::string letters;
    const DWORD mask = GetLogicalDrives();
    for (int n = 0; n < 26; ++n)
        if (mask & (DWORD{1} << n))
            letters += static_cast<char>('A' + n);
    return letters;
}
