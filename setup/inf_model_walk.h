#pragma once

#include "setup_handles.h"

#include <windows.h>
#include <setupapi.h>

// Field buffer of the walk: a value that does not fit counts as a failed read.
inline constexpr DWORD kInfFieldChars = MAX_PATH;

// The one way the setup tool reads hardware IDs from an INF: field 1 of the first line of
// "Manufacturer" names the models section; field 2 of each of its lines is a hardware ID.
// Each step reports whether it worked; the INF closes with the walk at the latest.
class InfModelWalk {
public:
    bool Open(const wchar_t* infPath);
    bool FindManufacturer();
    // Only the first manufacturer counts, and its models section is looked up by the bare
    // name: platform decorations in the later fields are not used.
    bool ReadModelsSectionName();
    bool FindFirstModel();
    // Reads field 2 of the current model line into HardwareId(), ASCII letters upper-cased.
    bool ReadHardwareId();
    bool NextModel();
    void Close() { inf_.Reset(); }

    const wchar_t* HardwareId() const { return field_; }

private:
    bool ReadField(DWORD index);

    InfHandle inf_;
    INFCONTEXT line_ = {};
    wchar_t field_[kInfFieldChars] = {};
};
