#pragma once

// The cleanup that runs before every mode but -c, and the routine of each mode.

#include "driver_files.h"
#include "oem_cleanup.h"
#include "present_device_update.h"  // -i

void UninstallDevices();          // -u
int InstallWatchDogWorkItem();    // -p
