#pragma once

#include "setup_tool_kit.h"

#include <string>
#include <vector>

// The sample package as the kit ships it in Win7_64 beside a copy of the real ombrix64.exe,
// with its drivers built from source (tests/sample_drivers) in place of its stand-in SYS files,
// so that the system can load what it installs.
class SampleKit : public SetupToolKit {
public:
    SampleKit();

    std::wstring Package() const { return Dir() + L"\\Win7_64"; }
    // The package's INF names, in the order in which ombrix64 lists them.
    std::vector<std::wstring> InfOrder() const;
};

// Takes the sample package's INFs out of the INF store, as on a PC that never saw the package.
void RemoveSampleInfsFromStore();
