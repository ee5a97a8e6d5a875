// The malformed-INF corpus through the real ombrix64.exe: as package INFs beside the tool and
// as OEM INF copies in the prefix's INF store, in modes -u and -i, and as the filter INF of -p.
#include "inf_corpus.h"
#include "setup_tool_kit.h"

#include "file_bytes.h"
#include "filter_flags.h"
#include "folder_snapshot.h"
#include "registry_values.h"
#include "setup_log_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Names = std::set<std::wstring>;

// The package holds at most 30 INF files; these corpus files stay out of it.
const wchar_t* const kNotInPackage[] = {L"cut_in_quoted_id.inf", L"lf_only.inf", L"utf8_bom.inf",
                                        L"long_key_line.inf", L"models_name_259.inf", L"nul_in_section_name.inf"};

void Append(Lines& lines, const Lines& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
}

std::wstring PnfName(const std::wstring& infName)
{
    return infName.substr(0, infName.rfind(L'.')) + L".PNF";
}

// Runs the cleanup with the corpus on both sides, in the package and in the store. The expected
// log is derived from each corpus case's first ID and the order of the directory searches.
class CorpusRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        ASSERT_TRUE(SearchOrder(InfStoreDir() + L"\\oem*.inf").empty()) << "the INF store holds OEM INFs already";
        storeBefore_ = Listing(InfStoreDir());
        for (const InfCorpusCase& c : corpus_) {
            // Leaving these names out keeps the package within its limit. They are still seeded
            // into the store, so the program reads them there.
            if (std::find(std::begin(kNotInPackage), std::end(kNotInPackage), c.name) == std::end(kNotInPackage))
                kit_.AddFile(L"Win7_64", c.name, c.bytes);
        }
        // The only .sys file of the package, hence the count of 1 in ExpectedLog.
        kit_.AddFile(L"Win7_64", L"kitmodem.sys", "package copy");
    }
    void TearDown() override
    {
        RemoveSeeded();
        DeleteSetupLog();
    }

    void RemoveSeeded()
    {
        for (const std::wstring& path : seeded_)
            RemoveFile(path);
        seeded_.clear();
    }

    // Every corpus file as oem99NN.inf with its PNF beside it.
    void SeedStore()
    {
        // Rebuilt on every seeding, because ByName relies on oemNames_[i] being the copy of
        // corpus_[i].
        oemNames_.clear();
        for (size_t i = 0; i < corpus_.size(); ++i) {
            // Numbering from 10 keeps the names equally long: case 0 becomes oem9910.inf, case 1
            // oem9911.inf.
            const std::wstring name = L"oem99" + std::to_wstring(10 + i) + L".inf";
            oemNames_.push_back(name);
            for (const auto& [file, bytes] : {std::pair{name, corpus_[i].bytes}, std::pair{PnfName(name), std::string("compiled")}}) {
                // The path is noted before the file is written, so that RemoveSeeded also covers a
                // write that fails.
                seeded_.push_back(InfStoreDir() + L"\\" + file);
                WriteBytes(seeded_.back(), bytes);
            }
        }
    }

    // Finds the case by its position in names, which has to run parallel to corpus_. Letter case
    // is ignored, as Windows does for file names.
    const InfCorpusCase& ByName(const std::wstring& name, const std::vector<std::wstring>& names) const
    {
        for (size_t i = 0; i < names.size(); ++i) {
            if (_wcsicmp(names[i].c_str(), name.c_str()) == 0)
                return corpus_[i];
        }
        throw std::runtime_error("unexpected file " + Narrow(name));
    }
    const InfCorpusCase& PackageCase(const std::wstring& name) const
    {
        for (const InfCorpusCase& c : corpus_) {
            if (c.name == name)
                return c;
        }
        throw std::runtime_error("unexpected package INF " + Narrow(name));
    }

    // The run's log: the cleanup reads each OEM copy and then the package INFs in listing
    // order up to the first whose first ID equals the copy's.
    Lines ExpectedLog(Names& removed) const
    {
        // Both searches below read the real directories, so this has to run after SeedStore and
        // before the program. The package count follows from the listing and needs no change when
        // the corpus grows.
        const std::vector<std::wstring> package = SearchOrder(kit_.Dir() + L"\\Win7_64\\*.inf");
        Lines lines = {"Begin To Install Driver", "The Install Mode is", "The Current System is 1",
                       "The Install version is 5",
                       "The Current folder have include inf num is " + std::to_string(package.size()),
                       "The Current folder have include sys num  is 1", "SearchAndDelOemFile begin"};
        bool first = true;
        for (const std::wstring& name : SearchOrder(InfStoreDir() + L"\\oem*.inf")) {
            const InfCorpusCase& copy = ByName(name, oemNames_);
            const std::wstring id = FirstId(copy);
            Append(lines, FirstIdLog(copy));
            // Logged for the first copy only, even when its ID is empty.
            if (first)
                lines.push_back("The Need CompareHardwareId is " + LogText(id));
            bool matched = false;
            // An empty ID stands for one that could not be read: then no package INF is opened.
            // Otherwise the reading ends with the first equal ID, whose own lines are still
            // logged.
            for (size_t i = 0; i < package.size() && !id.empty() && !matched; ++i) {
                const InfCorpusCase& packageInf = PackageCase(package[i]);
                Append(lines, FirstIdLog(packageInf));
                matched = FirstId(packageInf) == id;
            }
            if (matched) {
                Append(lines, {"Removed INF File Successed", "Removed PNF File Successed"});
                // Handed back to the caller, which leaves these names out of the store it expects.
                removed.insert(name);
                removed.insert(PnfName(name));
            } else {
                lines.push_back(first ? "CompareHardwareId failed" : "CompareHardwareId NEXT failed");
            }
            first = false;
        }
        lines.push_back("SearchAndDelOemFile end");
        return lines;
    }

    const std::vector<InfCorpusCase> corpus_ = InfCorpus();
    SetupToolKit kit_;
    Names storeBefore_;
    std::vector<std::wstring> oemNames_;
    std::vector<std::wstring> seeded_;
};

TEST_F(CorpusRunTest, MalformedPackageAndStoreInfsEndTheRunNormally)
{
    for (const wchar_t* mode : {L"-u", L"-i"}) {
        SCOPED_TRACE(Narrow(mode));
        DeleteSetupLog();
        SeedStore();
        Names removed;
        const Lines expected = ExpectedLog(removed);
        // Without at least one expected removal the run would show only that the store is left
        // alone.
        ASSERT_FALSE(removed.empty());

        EXPECT_EQ(kit_.Run(mode), 0);  // a run that hangs is killed after a minute

        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), expected));
        // What was there before, plus the seeded files that are not to be removed.
        Names store = storeBefore_;
        for (const std::wstring& path : seeded_) {
            const std::wstring name = path.substr(path.rfind(L'\\') + 1);
            if (!removed.count(name))
                store.insert(name);
        }
        EXPECT_EQ(Listing(InfStoreDir()), store);
        RemoveSeeded();
    }
}

// Mode -p with a damaged filter INF: the filter update logs how far its walk got, and the
// pre-install still ends with the flags. Wine's installation library reports success for any
// ID, so the walk stops at the first readable one.
class FilterCorpusRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        // With the key gone beforehand, a NeedShift value found after a run was written by that
        // run. The members below are constructed before SetUp, so flags_ meets the key before it
        // is deleted.
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kFilterFlagKey);
    }
    void TearDown() override { DeleteSetupLog(); }

    // Keeps the lines of the filter update by how they start; rfind at position 0 is a prefix
    // test. The third prefix is spelled as the program logs it, leading blank included.
    static Lines FilterLines(const Lines& log)
    {
        Lines lines;
        for (const std::string& line : log) {
            if (line.rfind("filter ", 0) == 0 || line.rfind("Filter ", 0) == 0 || line.rfind(" fileter ", 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    RegistryKeySnapshot flags_{HKEY_LOCAL_MACHINE, kFilterFlagKey};
    FolderSnapshot infStore_{InfStoreDir()};
    FolderSnapshot drivers_{DriversDir()};
};

TEST_F(FilterCorpusRunTest, DamagedFilterInfEndsThePreInstallNormally)
{
    const std::vector<InfCorpusCase> corpus = InfCorpus();
    for (const wchar_t* name : {L"binary.inf", L"models_name_260.inf", L"long_id_line.inf", L"cr_in_id.inf"}) {
        SCOPED_TRACE(Narrow(name));
        const auto c = std::find_if(corpus.begin(), corpus.end(), [&](const InfCorpusCase& k) { return k.name == name; });
        ASSERT_NE(c, corpus.end());
        DeleteSetupLog();
        // A new kit for each file, so the package holds just this one damaged filter INF and its
        // driver.
        SetupToolKit kit;
        kit.AddFile(L"Win7_64", L"Pellorad.inf", c->bytes);
        kit.AddFile(L"Win7_64", L"kitfilter.sys", "stand-in filter driver");
        Lines expected = FilterWalkLog(*c);
        const auto firstId = std::find_if(expected.begin(), expected.end(),
                                          [](const std::string& line) { return line.rfind("Filter Need", 0) == 0; });
        // FilterWalkLog gives lines beyond the first readable ID, which this run does not reach.
        // So everything behind the first "Filter Need" line is dropped and the success line
        // follows it. With no such line the walk's log stands as it is.
        if (firstId != expected.end()) {
            expected.erase(firstId + 1, expected.end());
            expected.push_back("Filter Update Successful");
        }

        EXPECT_EQ(kit.Run(L"-p"), 0);

        Lines log;
        // Fatal, because the checks below would otherwise work on lines that were not split
        // properly.
        ASSERT_TRUE(SplitSetupLog(ReadSetupLog(), log));
        EXPECT_EQ(FilterLines(log), expected);
        // The watchdog may log its count after the main thread's last line.
        log.erase(std::remove_if(log.begin(), log.end(),
                                 [](const std::string& line) { return line.rfind("WaitCount number is ", 0) == 0; }),
                  log.end());
        // Asking an empty vector for its last element is undefined, so the test stops here first.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Driver Install Success,Set the Filter Enable");
        EXPECT_TRUE(RegistryValueIs(HKEY_LOCAL_MACHINE, kFilterFlagKey, L"NeedShift", REG_SZ, "1"));
        // Files that this run added to the two directories go now, so that the next file's run
        // does not start with them.
        infStore_.RemoveAdded();
        drivers_.RemoveAdded();
    }
}

}  // namespace
