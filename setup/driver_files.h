#pragma once

// The package's kernel driver files (the package SYS list) in the drivers directory.

// Deletes each of them, read-only ones too; a file that cannot be deleted stays. Always 1.
int DeleteDriverSysFiles();

// Copies each of them from the package folder over the drivers directory's copy. 1 when all
// were copied (also for an empty list); 0 at the first that fails, earlier copies stay.
int CopyDriverSysFiles();
