#pragma once

#include <windows.h>

// The driver package of this run and the system folders the tool writes into.
// Filled once by the main thread before any other thread starts; read-only afterwards.

inline constexpr int kMaxPackageFiles = 30;     // names per list
inline constexpr int kPackageNameChars = 30;    // slot size: at most 29 characters and a terminator

extern wchar_t g_windowsDirPath[MAX_PATH];
extern wchar_t g_infDirPath[MAX_PATH];       // ends in "\inf\"
extern wchar_t g_driversDirPath[MAX_PATH];   // ends in "\system32\drivers\"
extern wchar_t g_driverFolderPath[MAX_PATH]; // package folder beside the program, ends in '\'
extern wchar_t g_infFileList[kMaxPackageFiles][kPackageNameChars];
extern int g_infFileNum;
extern wchar_t g_sysFileList[kMaxPackageFiles][kPackageNameChars];
extern int g_sysFileNum;

// Reads the Windows directory and derives the INF store and drivers folders. 1 or 0.
int GetWindowsDriverPaths();

// Derives g_infDirPath and g_driversDirPath from g_windowsDirPath. 0, with both left empty,
// when either would not fit.
int DeriveSystemPaths();

// Lists the *.inf and *.sys files of the package folder chosen by the install version.
// 0 when either kind is missing, or when the package does not fit the lists or a path.
int GetWindowsDriverList(int installVersion);

// The same for a given package folder, which ends in a backslash.
int ListDriverPackage(const wchar_t* folder);

// "\Win7_64\" and its kin; the empty text for a version that names no folder.
const wchar_t* PackageFolderName(int installVersion);
