#pragma once

#include <string>
#include <vector>

// Mode -i: starts the sibling program, finds the present devices that the package's INFs
// name and installs the package's driver on each of them.
// False when it ended before the update stage (collection or library failed).
bool InstallPresentDevices();

// Fills `matched` with the instance-ID prefix (the instance ID without its last component) of
// every present device whose prefix is one of the package INFs' hardware IDs, in enumeration
// order. False when an INF cannot be walked to its end or the device tree cannot be read.
bool CollectPresentDeviceIds(std::vector<std::wstring>& matched);

// How often one update is tried before the device is left to the next INF, and the pause
// between tries: a card that has just switched modes can still be settling.
inline constexpr int kUpdateAttempts = 3;
inline constexpr unsigned long kUpdateRetryPauseMs = 500;
