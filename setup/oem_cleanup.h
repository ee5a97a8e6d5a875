#pragma once

// Removal of the package's stale copies from the INF store: the oem*.inf files whose first
// hardware ID is that of a package INF, each with its PNF.

// 0 when no file of the INF store matches "oem*.inf", else 1.
int SearchAndDelOemFile();

// Deletes the OEM INF name (a bare file name in the INF store) and then its PNF.
// 1 when both are gone, else 0.
int RemoveOemInfFile(const wchar_t* name);
