#pragma once

#include <windows.h>
#include <setupapi.h>

#include <string>

// The files beside an INF that 64-bit Windows needs to install from it, as x64 Windows reads
// the INF: its catalog and its source files. Prints one survey line per file:
//   catalog  INF  NAME   the catalog, relative to the package folder
//   source   INF  PATH   a source file, where its disk and subfolder put it in the package
//   outside  INF  PATH   a catalog or source file whose path leaves the package folder
void PrintPackageFiles(HINF inf, const std::wstring& infName);

// A path relative to the package folder, in the INF's own words, made plain: "." and empty
// parts go, ".." takes back the part before it. Empty when the path leaves the folder: a ".."
// too many, or a drive.
std::wstring InsidePackage(const std::wstring& path);
