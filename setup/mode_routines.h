#pragma once

// The cleanup that runs before every mode but -c, and the routine of each mode.

int SearchAndDelOemFile();
int DeleteDriverSysFiles();

bool InstallPresentDevices();     // -i
int InstallWatchDogWorkItem();    // -p
