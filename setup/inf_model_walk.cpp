#include "inf_model_walk.h"

namespace {

void UpperCaseAscii(wchar_t* text)
{
    for (; *text; ++text) {
        if (*text >= L'a' && *text <= L'z')
            *text = static_cast<wchar_t>(*text - L'a' + L'A');
    }
}

}  // namespace

bool InfModelWalk::Open(const wchar_t* infPath)
{
    inf_.Reset(SetupOpenInfFileW(infPath, nullptr, INF_STYLE_WIN4, nullptr));
    return static_cast<bool>(inf_);
}

bool InfModelWalk::FindManufacturer()
{
    return SetupFindFirstLineW(inf_.Get(), L"Manufacturer", nullptr, &line_);
}

bool InfModelWalk::ReadModelsSectionName()
{
    return ReadField(1);
}

bool InfModelWalk::FindFirstModel()
{
    return SetupFindFirstLineW(inf_.Get(), field_, nullptr, &line_);
}

bool InfModelWalk::ReadHardwareId()
{
    if (!ReadField(2))
        return false;
    UpperCaseAscii(field_);
    return true;
}

bool InfModelWalk::NextModel()
{
    return SetupFindNextLine(&line_, &line_);
}

bool InfModelWalk::ReadField(DWORD index)
{
    return SetupGetStringFieldW(&line_, index, field_, kInfFieldChars, nullptr);
}
