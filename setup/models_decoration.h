#pragma once

#include "system_version.h"

#include <string>
#include <vector>

// Which of a Manufacturer line's TargetOSVersion decorations (its fields 2 and later, such as
// "NTamd64" or "NTamd64.10.0...16299") 64-bit Windows of the given version installs from: the
// index of that decoration, or -1 when none applies.
//
// A decoration is NT[architecture][.major[.minor[.productType[.suiteMask[.build]]]]], each
// part after the architecture optional. Since Windows Server 2003 SP1, x64 Windows reads only
// decorations for its own architecture: plain "NT", "NT.6.0" and those for x86, ia64 or arm64
// are for other Windows. One for amd64 applies when its version (major, minor, build) is not
// newer than the system's, its product type is the system's and the system has every bit of
// its suite mask. Of those that apply, the newest version wins; of equal versions, one that
// names the product type, then one that names a suite mask; then the first listed.
int ChooseModelsDecoration(const std::vector<std::wstring>& decorations, const SystemVersion& system);

// Whether a decoration is one for x64 Windows at all, whichever releases it applies to.
bool IsAmd64Decoration(const std::wstring& decoration);
