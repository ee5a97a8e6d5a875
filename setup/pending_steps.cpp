#include "mode_routines.h"

// Steps of the run that are not built yet. Each does nothing and reports nothing done;
// the entry already calls them where they belong.

int SearchAndDelOemFile() { return 0; }
int DeleteDriverSysFiles() { return 1; }
bool InstallPresentDevices() { return false; }
int InstallWatchDogWorkItem() { return 0; }
