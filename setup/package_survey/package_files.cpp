#include "package_files.h"

#include "survey_line.h"

#include <cwctype>
#include <map>
#include <vector>

namespace {

// Field index of a line as text; empty when it is missing.
std::wstring Field(INFCONTEXT line, DWORD index)
{
    wchar_t text[MAX_PATH] = {};
    if (!SetupGetStringFieldW(&line, index, text, MAX_PATH, nullptr))
        return L"";
    return text;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

void PrintFile(const wchar_t* what, const std::wstring& infName, const std::wstring& path)
{
    const std::wstring inside = InsidePackage(path);
    if (inside.empty())
        PrintLine({L"outside", infName, path});
    else
        PrintLine({what, infName, inside});
}

// x64 Windows reads CatalogFile.NTamd64 where the INF has it, else CatalogFile.NT, else
// CatalogFile.
void PrintCatalog(HINF inf, const std::wstring& infName)
{
    for (const wchar_t* key : {L"CatalogFile.NTamd64", L"CatalogFile.NT", L"CatalogFile"}) {
        INFCONTEXT line;
        if (SetupFindFirstLineW(inf, L"Version", key, &line)) {
            const std::wstring catalog = Field(line, 1);
            if (!catalog.empty())
                PrintFile(L"catalog", infName, catalog);
            return;
        }
    }
}

struct SourceFile {
    std::wstring name;
    std::wstring disk;
    std::wstring subfolder;
};

// The files of [SourceDisksFiles], each replaced by its entry in [SourceDisksFiles.amd64]
// where that section names it too, and the files that only the amd64 section names. Windows
// finds a file in any letter case.
std::map<std::wstring, SourceFile> SourceFiles(HINF inf)
{
    std::map<std::wstring, SourceFile> files;
    for (const wchar_t* section : {L"SourceDisksFiles", L"SourceDisksFiles.amd64"}) {
        INFCONTEXT line;
        if (!SetupFindFirstLineW(inf, section, nullptr, &line))
            continue;
        do {
            const std::wstring name = Field(line, 0);
            if (!name.empty())
                files[Lower(name)] = {name, Field(line, 1), Field(line, 2)};
        } while (SetupFindNextLine(&line, &line));
    }
    return files;
}

// The folder of a disk, relative to the INF's: its entry in [SourceDisksNames.amd64] where
// that section numbers it, else its entry in [SourceDisksNames].
std::wstring DiskFolder(HINF inf, const std::wstring& disk)
{
    INFCONTEXT line;
    for (const wchar_t* section : {L"SourceDisksNames.amd64", L"SourceDisksNames"}) {
        if (!disk.empty() && SetupFindFirstLineW(inf, section, disk.c_str(), &line))
            return Field(line, 4);
    }
    return L"";
}

void PrintSources(HINF inf, const std::wstring& infName)
{
    for (const auto& entry : SourceFiles(inf)) {
        const SourceFile& file = entry.second;
        std::wstring path;
        for (const std::wstring& part : {DiskFolder(inf, file.disk), file.subfolder, file.name}) {
            if (!part.empty())
                path += (path.empty() ? L"" : L"\\") + part;
        }
        PrintFile(L"source", infName, path);
    }
}

}  // namespace

std::wstring InsidePackage(const std::wstring& path)
{
    std::vector<std::wstring> parts(1);
    for (const wchar_t c : path) {
        if (c == L'\\' || c == L'/')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    std::vector<std::wstring> kept;
    for (const std::wstring& part : parts) {
        if (part.empty() || part == L".")
            continue;
        if (part.find(L':') != std::wstring::npos)
            return L"";
        if (part == L"..") {
            if (kept.empty())
                return L"";
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::wstring inside;
    for (const std::wstring& part : kept)
        inside += (inside.empty() ? L"" : L"\\") + part;
    return inside;
}

void PrintPackageFiles(HINF inf, const std::wstring& infName)
{
    PrintCatalog(inf, infName);
    PrintSources(inf, infName);
}
