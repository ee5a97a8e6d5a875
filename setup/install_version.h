#pragma once

// Install version: 0..5 name a driver package folder, 6 means Windows is not served.
inline constexpr int kInstallVersionUnknown = 6;

// Maps the version that the system reports to this program (which declares no supported-OS
// list, so every release after 6.2 reports 6.2) to the install version.
int InstallVersionFor(unsigned long major, unsigned long minor);

// The running system's install version, from GetVersionExW.
int QueryInstallVersion();
