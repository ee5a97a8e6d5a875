#include "sample_kit.h"

#include "file_bytes.h"
#include "folder_snapshot.h"

#include <windows.h>

#include <stdexcept>

namespace {

bool IsDriverFile(const std::wstring& name)
{
    return name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".sys") == 0;
}

}  // namespace

SampleKit::SampleKit()
{
    for (const std::wstring& name : Listing(KIT_SAMPLE_PACKAGE_DIR)) {
        const std::wstring from = (IsDriverFile(name) ? KIT_SAMPLE_DRIVERS_DIR : KIT_SAMPLE_PACKAGE_DIR) + (L"\\" + name);
        if (!FileExists(from))
            throw std::runtime_error("the sample package's " + Narrow(name) + " is missing at " + Narrow(from) +
                                     "; build the sample drivers (target sample_drivers)");
        AddFile(L"Win7_64", name, ReadBytes(from));
    }
}

std::vector<std::wstring> SampleKit::InfOrder() const
{
    return SearchOrder(Package() + L"\\*.inf");
}

void RemoveSampleInfsFromStore()
{
    for (const std::wstring& name : Listing(KIT_SAMPLE_PACKAGE_DIR)) {
        if (name.size() <= 4 || _wcsicmp(name.c_str() + name.size() - 4, L".inf") != 0)
            continue;
        RemoveFile(InfStoreDir() + L"\\" + name);
        RemoveFile(InfStoreDir() + L"\\" + name.substr(0, name.size() - 4) + L".pnf");
    }
}
