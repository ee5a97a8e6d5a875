#include "inf_model_walk.h"

#include "models_decoration.h"

#include <algorithm>

namespace {

void UpperCaseAscii(wchar_t* text)
{
    for (; *text; ++text) {
        if (*text >= L'a' && *text <= L'z')
            *text = static_cast<wchar_t>(*text - L'a' + L'A');
    }
}

// The Setup API takes the line's context by a pointer to change, though it only reads it.
bool ReadField(INFCONTEXT line, DWORD index, wchar_t (&text)[kInfFieldChars])
{
    return SetupGetStringFieldW(&line, index, text, kInfFieldChars, nullptr);
}

}  // namespace

bool InfModelWalk::Open(const wchar_t* infPath)
{
    inf_.Reset(SetupOpenInfFileW(infPath, nullptr, INF_STYLE_WIN4, nullptr));
    return static_cast<bool>(inf_);
}

bool InfModelWalk::FindManufacturer()
{
    return SetupFindFirstLineW(inf_.Get(), L"Manufacturer", nullptr, &manufacturer_);
}

std::optional<ModelsSection> InfModelWalk::ChooseModelsSection(const SystemVersion& system) const
{
    wchar_t bare[kInfFieldChars] = {};
    if (!ReadField(manufacturer_, 1, bare))
        return std::nullopt;
    // A decoration too long for the field buffer stays in the list as an empty text, which
    // applies nowhere.
    std::vector<std::wstring> decorations;
    INFCONTEXT line = manufacturer_;
    const DWORD fields = SetupGetFieldCount(&line);
    for (DWORD i = 2; i <= fields; ++i) {
        wchar_t decoration[kInfFieldChars] = {};
        ReadField(manufacturer_, i, decoration);
        decorations.emplace_back(decoration);
    }
    const int chosen = ChooseModelsDecoration(decorations, system);
    if (chosen >= 0)
        return ModelsSection{std::wstring(bare) + L"." + decorations[chosen], ModelsSection::Source::Amd64Decoration};
    const bool forAmd64 = std::any_of(decorations.begin(), decorations.end(), IsAmd64Decoration);
    return ModelsSection{bare, forAmd64 ? ModelsSection::Source::BareBesideAmd64 : ModelsSection::Source::BareOnly};
}

bool InfModelWalk::FindFirstModel(const std::wstring& section)
{
    return SetupFindFirstLineW(inf_.Get(), section.c_str(), nullptr, &line_);
}

bool InfModelWalk::ReadHardwareId()
{
    if (!ReadField(line_, 2, field_))
        return false;
    UpperCaseAscii(field_);
    return true;
}

bool InfModelWalk::NextModel()
{
    return SetupFindNextLine(&line_, &line_);
}

bool InfModelWalk::ReadAllHardwareIds(std::vector<std::wstring>& ids)
{
    do {
        if (!ReadHardwareId())
            return false;
        ids.emplace_back(field_);
    } while (NextModel());
    return true;
}
