// The package check's word against what the shipped ombrix64 does. For driver packages as the
// WDK writes them, and each Windows that a Wine prefix can be set to, package_survey's statement
// for the Windows it runs on (the one the check prints for each Windows the kit serves) equals,
// in that prefix:
// - the devices that -i offers the package to, and the INF that installs on each;
// - the hardware IDs that -p's filter update tries, from the setup log;
// - the stale copies in the INF store that the cleanup removes.
// Wine's newdev reports success for the first INF offered, whatever it names, so -i's offers
// are observed through a newdev of the tests that answers as 64-bit Windows does
// (tests/helpers/newdev_as_windows.cpp) and writes down each call.
#include "setup_tool_kit.h"

#include "file_bytes.h"
#include "folder_snapshot.h"
#include "kit_paths.h"
#include "phantom_device.h"
#include "process.h"
#include "setup_log_reader.h"
#include "system_library_swap.h"
#include "temp_dir.h"
#include "wine_dll_override.h"
#include "wine_version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Ids = std::set<std::string>;

// ---- Packages as the WDK writes them ----

std::string Id(const char* product, const char* function = "")
{
    return std::string("USB\\VID_1D6B&PID_") + product + function;
}

std::string Models(const std::string& section, const std::vector<std::string>& ids)
{
    std::string text = "[" + section + "]\r\n";
    for (const std::string& id : ids)
        text += id.empty() ? "%Card%=Install\r\n" : "%Card%=Install," + id + ",USB\\Class_02\r\n";
    return text + "\r\n";
}

const char kOneDisk[] = "[SourceDisksNames]\r\n1=%Disk%,,,\r\n\r\n[SourceDisksFiles]\r\ncard.sys=1\r\n\r\n";

// manufacturer: the lines of [Manufacturer]; models: its sections, whole.
std::string Inf(const std::string& manufacturer, const std::string& models,
                const std::string& catalogs = "CatalogFile=card.cat\r\n", const std::string& disks = kOneDisk)
{
    return "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=USB\r\n"
           "ClassGuid={36FC9E60-C465-11CF-8056-444553540000}\r\nProvider=%Maker%\r\n" +
           catalogs + "DriverVer=06/21/2024,2.0.0.0\r\nPnpLockdown=1\r\n\r\n" + disks +
           "[DestinationDirs]\r\nDefaultDestDir=12\r\n\r\n[Manufacturer]\r\n" + manufacturer + "\r\n" + models +
           "[Install.NT]\r\nCopyFiles=CardFiles\r\n\r\n[CardFiles]\r\ncard.sys\r\n\r\n"
           "[Install.NT.Services]\r\nAddService=card,2,CardService\r\n\r\n"
           "[CardService]\r\nServiceType=1\r\nStartType=3\r\nErrorControl=1\r\nServiceBinary=%12%\\card.sys\r\n\r\n"
           "[Strings]\r\nMaker=\"Differential Card Maker\"\r\nOther=\"Another Maker\"\r\n"
           "Disk=\"Card driver disk\"\r\nCard=\"Card device\"\r\n";
}

// An INF whose one manufacturer decorates Models so, with those sections.
std::string DecoratedInf(const std::string& decorations, const std::vector<std::pair<std::string, std::vector<std::string>>>& sections)
{
    std::string models;
    for (const auto& [section, ids] : sections)
        models += Models(section, ids);
    return Inf("%Maker%=Models" + decorations + "\r\n", models);
}

struct PackageFile {
    std::wstring path;  // relative to the package folder
    std::string bytes;
};

struct Package {
    const char* what;
    std::vector<PackageFile> files;
};

// The card's three INFs with the catalog and driver that they name; filter, modem and port
// are the texts of Pellorad.inf, Modem.inf and Port.inf.
Package Card(const char* what, const std::string& filter, const std::string& modem, const std::string& port)
{
    return {what,
            {{L"Pellorad.inf", filter}, {L"Modem.inf", modem}, {L"Port.inf", port},
             {L"card.cat", "a signed catalog"}, {L"card.sys", "MZ a driver"}}};
}

std::vector<Package> Packages()
{
    const std::string card = Id("0D01"), modem = Id("0D01", "&MI_00"), port = Id("0D01", "&MI_01");
    const std::string filter = DecoratedInf(",NTamd64", {{"Models.NTamd64", {card}}});
    const std::string plainModem = DecoratedInf(",NTamd64", {{"Models.NTamd64", {modem}}});
    const std::string plainPort = DecoratedInf(",NTamd64", {{"Models.NTamd64", {port}}});

    std::vector<Package> packages = {
        Card("decorated for amd64 only", filter, plainModem, plainPort),
        Card("a section for each of several Windows versions",
             DecoratedInf(",NTamd64,NTamd64.10.0", {{"Models.NTamd64", {card}}, {"Models.NTamd64.10.0", {Id("0D02")}}}),
             DecoratedInf(",NTamd64,NTamd64.6.1,NTamd64.6.3,NTamd64.10.0...16299",
                 {{"Models.NTamd64", {Id("0D03", "&MI_00")}},
                  {"Models.NTamd64.6.1", {Id("0D04", "&MI_00")}},
                  {"Models.NTamd64.6.3", {Id("0D05", "&MI_00")}},
                  {"Models.NTamd64.10.0...16299", {Id("0D06", "&MI_00")}}}),
             plainPort),
        Card("an INF decorated for NT only, with no bare models",
             filter, DecoratedInf(",NT,NT.6.0", {{"Models.NT", {modem}}, {"Models.NT.6.0", {Id("0D07", "&MI_00")}}}), plainPort),
        Card("twins: a bare and an amd64 section",
             DecoratedInf(",NTamd64", {{"Models", {Id("0D08")}}, {"Models.NTamd64", {card}}}),
             DecoratedInf(",NTamd64", {{"Models", {Id("0D08", "&MI_00")}}, {"Models.NTamd64", {modem}}}), plainPort),
        Card("sections for a workstation and a server",
             filter, plainModem,
             DecoratedInf(",NTamd64,NTamd64.6.0.1,NTamd64.6.0.3",
                 {{"Models.NTamd64", {port}}, {"Models.NTamd64.6.0.1", {Id("0D09", "&MI_01")}},
                  {"Models.NTamd64.6.0.3", {Id("0D0A", "&MI_01")}}})),
        Card("sections for a suite, one with a bit the system lacks",
             filter,
             DecoratedInf(",NTamd64,NTamd64.5.2..0x100,NTamd64.5.2..0x102",
                 {{"Models.NTamd64", {modem}}, {"Models.NTamd64.5.2..0x100", {Id("0D0B", "&MI_00")}},
                  {"Models.NTamd64.5.2..0x102", {Id("0D0C", "&MI_00")}}}),
             plainPort),
        Card("a Windows-10-only INF beside the others",
             filter, DecoratedInf(",NTamd64.10.0...16299", {{"Models.NTamd64.10.0...16299", {modem}}}), plainPort),
        Card("the old reading: bare models only",
             filter, DecoratedInf("", {{"Models", {modem}}}), plainPort),
        Card("bare models beside a section for a Windows 10 build",
             filter, DecoratedInf(",NTamd64.10.0...16299", {{"Models", {Id("0D0D", "&MI_00")}}, {"Models.NTamd64.10.0...16299", {modem}}}),
             plainPort),
        Card("the section for this Windows without models",
             filter, DecoratedInf(",NTamd64", {{"Models", {modem}}, {"Models.NTamd64", {}}}), plainPort),
        Card("a model line without a hardware ID",
             filter, plainModem, DecoratedInf(",NTamd64", {{"Models.NTamd64", {port, "", Id("0D0E", "&MI_01")}}})),
        Card("two manufacturers",
             filter,
             Inf("%Maker%=Models,NTamd64\r\n%Other%=Other,NTamd64\r\n",
                 Models("Models.NTamd64", {modem}) + Models("Other.NTamd64", {Id("0D0F", "&MI_00")})),
             plainPort),
        Card("a filter INF for Windows 10 only",
             DecoratedInf(",NTamd64.10.0", {{"Models.NTamd64.10.0", {card}}}), plainModem, plainPort),
        Card("an INF for x86 and arm64 only",
             filter, plainModem, DecoratedInf(",NTx86,NTarm64", {{"Models.NTx86", {port}}, {"Models.NTarm64", {Id("0D10", "&MI_01")}}})),
    };

    // Catalogs and source files for each platform. Wine's SetupCopyOEMInfW installs the
    // undecorated catalog where x64 Windows takes CatalogFile.NTamd64, and refuses the copy into
    // the INF store without it; so the x86 catalog lies here too, for -p's copies to go through
    // as they do on Windows.
    const std::string perPlatformCatalogs = "CatalogFile=card_x86.cat\r\nCatalogFile.NTamd64=card.cat\r\n";
    const std::string perPlatformDisks = "[SourceDisksNames]\r\n1=%Disk%,,,\\x86\r\n\r\n[SourceDisksNames.amd64]\r\n"
                                         "1=%Disk%,,,\\amd64\r\n\r\n[SourceDisksFiles]\r\ncard.sys=1\r\n\r\n"
                                         "[SourceDisksFiles.amd64]\r\ncard.sys=1\r\n\r\n";
    auto perPlatform = [&](const std::string& models) {
        return Inf("%Maker%=Models,NTx86,NTamd64\r\n", Models("Models.NTx86", {Id("0D11")}) + models,
                   perPlatformCatalogs, perPlatformDisks);
    };
    packages.push_back({"catalogs and sources for each platform",
                        {{L"Pellorad.inf", perPlatform(Models("Models.NTamd64", {card}))},
                         {L"Modem.inf", perPlatform(Models("Models.NTamd64", {modem}))},
                         {L"Port.inf", perPlatform(Models("Models.NTamd64", {port}))},
                         {L"card.cat", "a signed catalog"},
                         {L"card_x86.cat", "a signed catalog for x86"},
                         {L"amd64\\card.sys", "MZ a driver"},
                         {L"card.sys", "MZ a driver"}}});
    // The driver one folder up, beside the package folders of the kit.
    const std::string outside = "[SourceDisksNames]\r\n1=%Disk%,,,..\\common\r\n\r\n[SourceDisksFiles]\r\ncard.sys=1\r\n\r\n";
    auto fromOutside = [&](const std::string& id) {
        return Inf("%Maker%=Models,NTamd64\r\n", Models("Models.NTamd64", {id}), "CatalogFile=card.cat\r\n", outside);
    };
    packages.push_back({"a source path that leaves the package folder",
                        {{L"Pellorad.inf", fromOutside(card)},
                         {L"Modem.inf", fromOutside(modem)},
                         {L"Port.inf", fromOutside(port)},
                         {L"card.cat", "a signed catalog"},
                         {L"card.sys", "MZ a driver"},
                         {L"..\\common\\card.sys", "MZ a driver"}}});
    return packages;
}

// Every USB hardware ID that a package's INFs write anywhere.
Ids IdsWritten(const Package& package)
{
    static const std::regex kId("USB\\\\VID_[0-9A-F]{4}&PID_[0-9A-F]{4}(&MI_[0-9A-F]{2})?");
    Ids ids;
    for (const PackageFile& file : package.files) {
        for (std::sregex_iterator it(file.bytes.begin(), file.bytes.end(), kId), end; it != end; ++it)
            ids.insert(it->str());
    }
    return ids;
}

// ---- The check's statement ----

std::vector<std::vector<std::string>> TabLines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == '\t')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        lines.push_back(fields);
    }
    return lines;
}

struct Statement {
    bool stopped = false;
    std::map<std::string, std::string> served;  // ID: the INF that installs on it, "-" for none
    std::vector<std::string> filterTries;
    std::map<std::string, std::string> firstIds;  // INF: its first hardware ID
};

// ---- The test ----

// The package folder that ombrix64 takes on a Windows of Wine's name.
std::wstring PackageFolderOn(const std::wstring& windows)
{
    if (windows == L"winxp64")
        return L"WinXp64";
    return windows == L"vista" ? L"Vista64" : L"Win7_64";
}

class PackageStatementRunTest : public ::testing::TestWithParam<std::wstring> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(newdev_.Ready());
        SetEnvironmentVariableW(L"KIT_NEWDEV_RECORD", record_.c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"KIT_NEWDEV_RECORD", nullptr);
        DeleteSetupLog();
    }

    Statement Survey(const std::wstring& folder)
    {
        const std::wstring out = work_ / L"survey.txt";
        {
            ScopedWindowsVersion version(GetParam());
            EXPECT_EQ(RunProgramToFile(KIT_PACKAGE_SURVEY_EXE,
                                       Quoted(KIT_PACKAGE_SURVEY_EXE) + L" --running " + Quoted(folder), out),
                      0);
        }
        Statement statement;
        for (const auto& f : TabLines(ReadBytes(out))) {
            if (f[0] == "stopped")
                statement.stopped = true;
            else if (f[0] == "serve" && f.size() == 4)
                statement.served[f[2]] = f[3];
            else if (f[0] == "filter" && f.size() == 3)
                statement.filterTries.push_back(f[2]);
            else if (f[0] == "first" && f.size() == 4)
                statement.firstIds[f[2]] = f[3];
        }
        return statement;
    }

    // -p with a copy of each package INF, and a one-model INF for each ID the package writes,
    // stored as stale copies: the IDs its filter update tried, and which copies went.
    void PreInstall(const SetupToolKit& kit, const Package& package, const Statement& statement)
    {
        const Ids firstIds = [&] {
            Ids ids;
            for (const auto& [inf, id] : statement.firstIds)
                ids.insert(id);
            return ids;
        }();
        std::map<std::wstring, bool> staleGoes;  // stored name: removed by the cleanup
        int next = 9700;
        for (const PackageFile& file : package.files) {
            if (file.path.size() < 4 || _wcsicmp(file.path.c_str() + file.path.size() - 4, L".inf") != 0)
                continue;
            const std::wstring name = L"oem" + std::to_wstring(next++) + L".inf";
            WriteBytes(InfStoreDir() + L"\\" + name, file.bytes);
            staleGoes[name] = statement.firstIds.count(Narrow(file.path)) > 0;
        }
        for (const std::string& id : IdsWritten(package)) {
            const std::wstring name = L"oem" + std::to_wstring(next++) + L".inf";
            WriteBytes(InfStoreDir() + L"\\" + name,
                       Inf("%Maker%=Models\r\n", Models("Models", {id})));
            staleGoes[name] = firstIds.count(id) > 0;
        }
        DeleteSetupLog();

        EXPECT_EQ(kit.Run(L"-p", GetParam()), 0);

        std::vector<std::string> tried;
        const std::string prefix = "Filter Need Update the HardWareId is ";
        for (const std::string& line : SetupLogMessages()) {
            if (line.rfind(prefix, 0) == 0)
                tried.push_back(line.substr(prefix.size()));
        }
        EXPECT_EQ(tried, statement.filterTries) << "-p's filter update";
        for (const auto& [name, goes] : staleGoes)
            EXPECT_EQ(!FileExists(InfStoreDir() + L"\\" + name), goes) << "the cleanup of " << Narrow(name);
    }

    // -i with a device of each ID that the package writes: the devices offered the package, and
    // the INF that installed on each.
    void Install(const SetupToolKit& kit, const Package& package, const Statement& statement)
    {
        std::vector<std::unique_ptr<PhantomDevice>> devices;
        int serial = 0;
        for (const std::string& id : IdsWritten(package))
            devices.push_back(std::make_unique<PhantomDevice>(Widen(id) + L"\\DIFF" + std::to_wstring(++serial),
                                                              std::vector<std::wstring>{Widen(id)}));
        RemoveFile(record_);

        EXPECT_EQ(kit.Run(L"-i", GetParam()), 0);

        std::map<std::string, std::string> offered;  // ID: the INF that installed, "-" for none
        for (const auto& call : TabLines(ReadBytes(record_))) {
            ASSERT_EQ(call.size(), 3u);
            std::string id = call[0];
            for (char& c : id)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const auto entry = offered.emplace(id, "-").first;
            if (call[2] == "1") {
                EXPECT_EQ(entry->second, "-") << id << ": installed twice";
                entry->second = call[1];
            }
        }
        if (statement.stopped)
            EXPECT_TRUE(offered.empty()) << "-i offered INFs although the check says it stops";
        else
            EXPECT_EQ(offered, statement.served) << "-i's offers and installs";
    }

    std::wstring FolderOf(const SetupToolKit& kit) const { return kit.Dir() + L"\\" + PackageFolderOn(GetParam()); }

    TempDir work_{L"statement"};
    std::wstring record_ = work_ / L"newdev-calls.txt";
    ScopedDllOverride nativeFirst_{L"ombrix64.exe", L"newdev", L"native,builtin"};
    SystemLibrarySwap newdev_{L"newdev.dll", KIT_NEWDEV_AS_WINDOWS_DLL};
};

TEST_P(PackageStatementRunTest, CheckSaysWhatEachModeDoes)
{
    for (const Package& package : Packages()) {
        SCOPED_TRACE(package.what);
        FolderSnapshot infStore(InfStoreDir());
        FolderSnapshot drivers(DriversDir());
        SetupToolKit kit;
        for (const wchar_t* folder : {L"WinXp64", L"Vista64", L"Win7_64"}) {
            for (const PackageFile& file : package.files) {
                const size_t slash = file.path.rfind(L'\\');
                const std::wstring sub = slash == std::wstring::npos ? L"" : L"\\" + file.path.substr(0, slash);
                const std::wstring name = slash == std::wstring::npos ? file.path : file.path.substr(slash + 1);
                kit.AddFile(std::wstring(folder) + sub, name, file.bytes);
            }
        }
        const Statement statement = Survey(FolderOf(kit));

        PreInstall(kit, package, statement);
        Install(kit, package, statement);
        if (HasFatalFailure())
            return;
    }
}

// winxp64 rather than win2003: the kit serves XP x64 as a workstation, and each Windows here as
// one.
INSTANTIATE_TEST_SUITE_P(EachWindows, PackageStatementRunTest,
                         ::testing::Values(L"winxp64", L"vista", L"win7", L"win8", L"win81", L"win10"),
                         [](const ::testing::TestParamInfo<std::wstring>& info) { return Narrow(info.param); });

}  // namespace
