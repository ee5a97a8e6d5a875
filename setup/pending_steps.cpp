#include "mode_routines.h"

// Steps of the run that are not built yet. Each does nothing and reports nothing done;
// the entry already calls them where they belong.

void UninstallDevices() {}
int InstallWatchDogWorkItem() { return 0; }
