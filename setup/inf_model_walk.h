#pragma once

#include "setup_handles.h"
#include "system_version.h"

#include <windows.h>
#include <setupapi.h>

#include <optional>
#include <string>
#include <vector>

// Field buffer of the walk: a value that does not fit counts as a failed read.
inline constexpr DWORD kInfFieldChars = MAX_PATH;

// The models section of an INF that the tool reads on one Windows, and whether 64-bit Windows
// itself would install from it there.
struct ModelsSection {
    enum class Source {
        // A decoration for amd64 that applies to this Windows: Windows reads this very section.
        Amd64Decoration,
        // The bare section of an INF decorated for amd64 on other releases only. The tool reads
        // it, as it always read an INF, where Windows here installs nothing from the INF.
        BareBesideAmd64,
        // The bare section of an INF with no decoration for amd64 at all, which x64 Windows never
        // installs from. The tool reads it as it always did.
        BareOnly,
    };

    // Windows installs from this section too.
    bool WindowsReadsIt() const { return source == Source::Amd64Decoration; }
    // The INF is written for x64 Windows, whichever releases its decorations serve.
    bool ForAmd64() const { return source != Source::BareOnly; }

    std::wstring name;
    Source source;
};

// The one way the setup tool reads hardware IDs from an INF: field 1 of the first line of
// "Manufacturer" names the models section, its fields after it decorate that name for the
// Windows releases it serves; field 2 of each line of the section read is a hardware ID.
// Each step reports whether it worked; the INF closes with the walk at the latest.
class InfModelWalk {
public:
    bool Open(const wchar_t* infPath);
    bool FindManufacturer();
    // The models section to read on the given Windows, as the first Manufacturer line names it
    // (only the first manufacturer counts): the section that a decoration for amd64 that applies
    // names, as 64-bit Windows reads it; otherwise the bare one. Nothing when field 1 cannot be
    // read.
    std::optional<ModelsSection> ChooseModelsSection(const SystemVersion& system) const;
    bool FindFirstModel(const std::wstring& section);
    // Reads field 2 of the current model line into HardwareId(), ASCII letters upper-cased.
    bool ReadHardwareId();
    bool NextModel();
    // Appends the hardware ID of this model line and of each after it to ids, in line order.
    // False at the first line without one; the IDs before it stay in ids.
    bool ReadAllHardwareIds(std::vector<std::wstring>& ids);
    void Close() { inf_.Reset(); }

    const wchar_t* HardwareId() const { return field_; }

private:
    InfHandle inf_;
    INFCONTEXT manufacturer_ = {};
    INFCONTEXT line_ = {};
    wchar_t field_[kInfFieldChars] = {};
};
