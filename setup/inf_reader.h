#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Hardware IDs as the INF files name them, read through the INF model walk.

// The first hardware ID of the INF at infPath, upper-cased, into hardwareId, which the caller
// clears beforehand. Every outcome is logged; a failed read leaves hardwareId as it was.
void GetHardwareIDfromINF(const wchar_t* infPath, wchar_t (&hardwareId)[MAX_PATH]);

// 1 when hardwareId is not empty and is the first hardware ID of some package INF, else 0.
// Stops at the first package INF that matches.
int CompareHardwareId(const wchar_t* hardwareId);

// Appends every hardware ID of the package INF infName to ids, in the order of the models
// section. False when the walk could not read the whole section; the IDs read so far stay.
// True with nothing appended for an INF meant for other Windows only: one decorated for x64
// Windows whose models section for this release has no lines.
bool GetAllHardwareIDsFromINF(const wchar_t* infName, std::vector<std::wstring>& ids);
