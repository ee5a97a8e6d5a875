#pragma once

// The cleanup that runs before every mode but -c, and the routine of each mode.

#include "driver_files.h"
#include "oem_cleanup.h"

bool InstallPresentDevices();     // -i
void UninstallDevices();          // -u
int InstallWatchDogWorkItem();    // -p
