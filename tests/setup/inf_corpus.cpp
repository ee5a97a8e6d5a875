/*
 * Pairs INF texts with the outcome expected of the model walk, then derives from that outcome what
 * each reader should log and return. InfCorpus() collects the cases, the small ones read from the
 * corpus directory and the large ones built in memory. The functions after it look at a case's
 * reach and model lines, never at its bytes, so one wrong table entry shifts the expectations for
 * several readers at once. The readers differ at a line without an ID: the first-ID and all-IDs
 * reads end there, the filter walk goes on.
 */
#include "inf_corpus.h"

#include "file_bytes.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace {

const char kHead[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Modem\r\n\r\n";
const wchar_t kModemId[] = L"USB\\VID_1D6B&PID_0C01&MI_00";
const wchar_t kPortId[] = L"USB\\VID_1D6B&PID_0C01&MI_01";

// The good INF that several files carry in other encodings and line ends.
const std::vector<InfModelLine> kGoodModels = {{true, kModemId}, {true, kPortId}};
const std::vector<InfModelLine> kOneModem = {{true, L"USB\\VID_1D6B&PID_0C01"}};
// A quoted text cut off by the end of the file ends there.
const std::vector<InfModelLine> kCutModem = {{true, L"USB\\VID_1D6B&PID_0C"}};

// A missing file throws here, while InfCorpus() is still building its list, so no case runs on
// bytes other than the stored ones.
std::string CorpusFile(const std::wstring& name)
{
    const std::wstring path = std::wstring(KIT_CORPUS_DIR) + L"\\inf\\" + name;
    if (!FileExists(path))
        throw std::runtime_error("corpus file missing: " + Narrow(path));
    return ReadBytes(path);
}

// A case that stops before the models section leaves models empty; the expectation functions don't
// look at the list unless reach is Models.
InfCorpusCase Stored(const wchar_t* name, WalkReach reach, std::vector<InfModelLine> models = {})
{
    return {name, CorpusFile(name), reach, std::move(models)};
}

// modelLines has to end with its own line break, since after is joined straight on;
// LongStringValue starts its extra section with a blank line for that reason.
std::string ModelsInf(const std::string& modelLines, const std::string& after = "")
{
    return kHead + std::string("[Manufacturer]\r\nMaker=Models\r\n\r\n[Models]\r\n") + modelLines + after;
}

// 5,000 model lines with IDs in mixed case.
InfCorpusCase ManyModels()
{
    std::string lines;
    std::vector<InfModelLine> models;
    // For i = 4660 the line holds usb\vid_1d6b&pid_1234&Mi_60 and the expected ID is
    // USB\VID_1D6B&PID_1234&MI_60. The largest i, 4999, is 1387 in hex, so every ID keeps four hex
    // digits and a length of 27.
    for (int i = 0; i < 5000; ++i) {
        char line[80];
        snprintf(line, sizeof line, "Model%04d=Inst,usb\\vid_1d6b&pid_%04x&Mi_%02d\r\n", i, i, i % 100);
        lines += line;
        wchar_t id[40];
        // _snwprintf adds no terminator when the text fills the buffer; 27 characters leave room
        // in 40.
        _snwprintf(id, 40, L"USB\\VID_1D6B&PID_%04X&MI_%02d", i, i % 100);
        models.push_back({true, id});
    }
    return {L"many_models.inf", ModelsInf(lines), WalkReach::Models, models};
}

// A comment line of 5,000 characters ahead of the sections that matter.
InfCorpusCase LongComment()
{
    // The parentheses make the comment line a std::string first; kHead and a bare literal are two
    // arrays and can't be added.
    const std::string text = kHead + ("; " + std::string(5000, 'c') + "\r\n") +
                             "[Manufacturer]\r\nMaker=Models\r\n\r\n[Models]\r\nModem=Inst,USB\\VID_1D6B&PID_0C01\r\n";
    return {L"long_comment.inf", text, WalkReach::Models, kOneModem};
}

// A model line of 4,100 characters whose hardware ID is the long field.
InfCorpusCase LongIdLine()
{
    // The first ID has 4,104 characters and can't fit the 260-character buffer, yet the filter
    // walk is still expected to try kPortId from the line after it.
    const std::string lines = "Modem=Inst,USB\\" + std::string(4100, 'v') + "\r\nPort=Inst," + Narrow(kPortId) + "\r\n";
    return {L"long_id_line.inf", ModelsInf(lines), WalkReach::Models, {{false, L""}, {true, kPortId}}};
}

// A model line of 4,100 characters whose device description is the long field.
InfCorpusCase LongKeyLine()
{
    // The length sits in the key, not in field 2, so the ID is still expected to read.
    const std::string lines = std::string(4100, 'k') + "=Inst,USB\\VID_1D6B&PID_0C01\r\n";
    return {L"long_key_line.inf", ModelsInf(lines), WalkReach::Models, kOneModem};
}

// A string token whose value runs over 4,000 characters stands for the hardware ID.
InfCorpusCase LongStringValue()
{
    // The model line itself is short; the 4,104 characters appear only once %LongId% is replaced,
    // so the limit is met by the substituted value.
    const std::string text = ModelsInf("Modem=Inst,%LongId%\r\n", "\r\n[Strings]\r\nLongId=\"USB\\" +
                                                                    std::string(4100, 's') + "\"\r\n");
    return {L"long_string_value.inf", text, WalkReach::Models, {{false, L""}}};
}

// Leading and doubled spaces are part of the expected text. kNoHardwareId has no reach of its own:
// it stands for a models section whose first line gives no ID.
const char kNotOpened[] = "INVALID_HANDLE_VALUE is NULL for GetHardwareIDfromINF";
const char kNoManufacturer[] = " GetHardwareIDfromINF Find the Manufacturer Failed";
const char kNoModelsName[] = " GetHardwareIDfromINF Find the Manufacturer First Failed";
const char kNoModels[] = " GetHardwareIDfromINF Get The Buffer  Failed";
const char kNoHardwareId[] = " GetHardwareIDfromINF Find the Manufacturer Second Failed";

}  // namespace

std::vector<InfCorpusCase> InfCorpus()
{
    // The prefix has 22 characters, so 237 more make 259, the longest ID that fits 260 characters
    // with its terminator.
    const std::wstring id259 = L"USB\\VID_1D6B&PID_0C01&" + std::wstring(259 - 22, L'R');
    // Order matters: the package comparison test takes cases from the front, up to the package's
    // file limit, and expects the search to end at the first match. Of the cases that share
    // kGoodModels, only the earliest is reached as the match.
    return {
        Stored(L"empty.inf", WalkReach::NotOpened),
        Stored(L"binary.inf", WalkReach::NotOpened),
        Stored(L"cut_in_manufacturer_name.inf", WalkReach::NotOpened),
        Stored(L"cut_in_models_name.inf", WalkReach::NotOpened),
        Stored(L"cut_in_quoted_id.inf", WalkReach::Models, kCutModem),
        Stored(L"cut_in_quoted_string.inf", WalkReach::Models, kCutModem),
        Stored(L"unclosed_section_bracket.inf", WalkReach::NotOpened),
        Stored(L"nul_in_id.inf", WalkReach::NotOpened),
        Stored(L"nul_in_section_name.inf", WalkReach::NotOpened),
        Stored(L"nul_before_manufacturer.inf", WalkReach::Models, kOneModem),
        Stored(L"utf16le_bom.inf", WalkReach::Models, kGoodModels),
        Stored(L"utf16le_no_bom.inf", WalkReach::Models, kGoodModels),
        Stored(L"utf16be_bom.inf", WalkReach::NotOpened),
        Stored(L"utf8_bom.inf", WalkReach::Models, kGoodModels),
        Stored(L"lf_only.inf", WalkReach::Models, kGoodModels),
        Stored(L"cr_only.inf", WalkReach::NotOpened),
        Stored(L"cr_in_id.inf", WalkReach::Models, {{true, L"USB\\VID_1D6B\r&PID_0C01"}}),
        Stored(L"id_259.inf", WalkReach::Models, {{true, id259}, {true, kPortId}}),
        Stored(L"id_260.inf", WalkReach::Models, {{false, L""}, {true, kPortId}}),
        Stored(L"models_name_259.inf", WalkReach::NoModels),
        Stored(L"models_name_260.inf", WalkReach::NoModelsName),
        Stored(L"empty_models_name.inf", WalkReach::NoModels),
        Stored(L"empty_models_section.inf", WalkReach::NoModels),
        Stored(L"undefined_string_token.inf", WalkReach::Models, {{true, L"%NOSUCHID%"}}),
        Stored(L"percent_and_format_text.inf", WalkReach::Models, {{true, L"USB\\%S%N%D_%08X"}}),
        Stored(L"non_ascii_id.inf", WalkReach::Models, {{true, L"USB\\VID_\u00E9\u00DF\u4E2D\U0001F600&PID_0C01"}}),
        ManyModels(),
        LongComment(),
        LongIdLine(),
        LongKeyLine(),
        LongStringValue(),
    };
}

std::string LogText(const std::wstring& original)
{
    std::wstring text = original;
    for (wchar_t& c : text) {
        // Each character is replaced on its own, so CR LF becomes two question marks; the ID of
        // cr_in_id.inf logs as USB\VID_1D6B?&PID_0C01.
        if (c == L'\r' || c == L'\n')
            c = L'?';
    }
    // Length -1 converts up to and including the terminator, so size is one byte more than the
    // text needs, and anything after an embedded NUL is left out.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // A failed size call gives 0; the one byte kept then lets the resize below end at an empty
    // string instead of wrapping below zero.
    std::string bytes(size > 0 ? size : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}

std::vector<std::string> FirstIdLog(const InfCorpusCase& c)
{
    switch (c.reach) {
    case WalkReach::NotOpened:
        return {kNotOpened};
    case WalkReach::NoManufacturer:
        return {kNoManufacturer};
    case WalkReach::NoModelsName:
        return {kNoModelsName};
    case WalkReach::NoModels:
        return {kNoModels};
    case WalkReach::Models:
        break;
    }
    // Only the first line counts: id_260.inf has a readable second line and still ends here. The
    // empty check has to come before models[0].
    if (c.models.empty() || !c.models[0].hasId)
        return {kNoHardwareId};
    return {" GetHardwareIDfromINF Close the SetupCloseInfFile", " GetHardwareIDfromINF is " + LogText(c.models[0].id)};
}

std::wstring FirstId(const InfCorpusCase& c)
{
    if (c.reach != WalkReach::Models || c.models.empty() || !c.models[0].hasId)
        return L"";
    return c.models[0].id;
}

bool AllIdsRead(const InfCorpusCase& c)
{
    if (c.reach != WalkReach::Models)
        return false;
    for (const InfModelLine& line : c.models) {
        if (!line.hasId)
            return false;
    }
    return true;
}

std::vector<std::wstring> AllIds(const InfCorpusCase& c)
{
    std::vector<std::wstring> ids;
    if (c.reach != WalkReach::Models)
        return ids;
    for (const InfModelLine& line : c.models) {
        // Ends the list instead of skipping the line: for lines A, none, B this gives A alone,
        // while FilterWalkIds gives A and B.
        if (!line.hasId)
            break;
        ids.push_back(line.id);
    }
    return ids;
}

std::vector<std::string> FilterWalkLog(const InfCorpusCase& c)
{
    switch (c.reach) {
    case WalkReach::NotOpened:
        return {"filter SetupOpenInfFile Open failed"};
    case WalkReach::NoManufacturer:
        return {"filter Get the Manufacturer  Open failed,can't find the Manufacturer"};
    case WalkReach::NoModelsName:
        return {"filter Get the First SetupGetStringField  Open failed,can't find the SetupGetStringField"};
    case WalkReach::NoModels:
        return {"filter Get the SetupFindFirstLine  Open failed,can't find the SetupFindFirstLine"};
    case WalkReach::Models:
        break;
    }
    std::vector<std::string> lines;
    // One log line for each model line, in file order, whether or not it has an ID.
    for (const InfModelLine& line : c.models) {
        lines.push_back(line.hasId ? "Filter Need Update the HardWareId is " + LogText(line.id)
                                   : "filter Get the Second SetupGetStringField  Open failed,can't find the SetupGetStringField");
    }
    return lines;
}

std::vector<std::wstring> FilterWalkIds(const InfCorpusCase& c)
{
    std::vector<std::wstring> ids;
    if (c.reach != WalkReach::Models)
        return ids;
    for (const InfModelLine& line : c.models) {
        if (line.hasId)
            ids.push_back(line.id);
    }
    return ids;
}
