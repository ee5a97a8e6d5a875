// The malformed-INF corpus through the real readers in this process: the first-ID read with its
// log lines, the all-IDs read, the package comparison and the filter update's walk.
#include "inf_corpus.h"

#include "filter_update.h"
#include "inf_reader.h"
#include "scoped_package.h"
#include "file_bytes.h"
#include "setup_log_reader.h"
#include "temp_dir.h"
#include "update_driver_calls.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr wchar_t kGuard = 0xA5A5;
constexpr size_t kGuardChars = 16;

// The caller's ID buffer with guard characters on both sides.
struct GuardedId {
    wchar_t before[kGuardChars] = {};
    wchar_t id[MAX_PATH] = {};
    wchar_t after[kGuardChars] = {};

    GuardedId()
    {
        for (wchar_t& c : before)
            c = kGuard;
        for (wchar_t& c : after)
            c = kGuard;
    }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuardChars; ++i) {
            if (before[i] != kGuard || after[i] != kGuard)
                return false;
        }
        return true;
    }
};

class InfCorpusTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteSetupLog(); }
    void TearDown() override { DeleteSetupLog(); }

    std::wstring Write(const InfCorpusCase& c) const
    {
        WriteBytes(dir_ / c.name, c.bytes);
        return dir_ / c.name;
    }

    TempDir dir_{L"corpus"};
    const std::vector<InfCorpusCase> corpus_ = InfCorpus();
};

TEST_F(InfCorpusTest, FirstIdReadLogsTheStepWhereEachFileFails)
{
    for (const InfCorpusCase& c : corpus_) {
        SCOPED_TRACE(Narrow(c.name));
        DeleteSetupLog();
        GuardedId buffer;

        GetHardwareIDfromINF(Write(c).c_str(), buffer.id);

        EXPECT_EQ(std::wstring(buffer.id), FirstId(c));
        EXPECT_TRUE(buffer.GuardsIntact());
        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), FirstIdLog(c)));
    }
}

TEST_F(InfCorpusTest, AllIdsReadStopsAtTheFirstUnreadableLineWithoutLogLines)
{
    for (const InfCorpusCase& c : corpus_) {
        SCOPED_TRACE(Narrow(c.name));
        DeleteSetupLog();
        Write(c);
        ScopedPackage package(dir_.Path(), {c.name}, {});
        std::vector<std::wstring> ids;

        EXPECT_EQ(GetAllHardwareIDsFromINF(c.name.c_str(), ids), AllIdsRead(c));

        EXPECT_EQ(ids, AllIds(c));
        EXPECT_EQ(ReadSetupLog(), "");
    }
}

// The whole corpus as one package: an ID matches when some file's first ID is that ID, and
// the files are read in list order up to the first match.
TEST_F(InfCorpusTest, CompareReadsTheCorpusInListOrderUpToTheFirstMatch)
{
    // As many as the package list holds.
    const std::vector<InfCorpusCase> infs(corpus_.begin(), corpus_.begin() + std::min<size_t>(corpus_.size(), kMaxPackageFiles));
    std::vector<std::wstring> names;
    for (const InfCorpusCase& c : infs) {
        Write(c);
        names.push_back(c.name);
    }
    ScopedPackage package(dir_.Path(), names, {});

    for (const InfCorpusCase& target : infs) {
        const std::wstring id = FirstId(target);
        if (id.empty())
            continue;
        SCOPED_TRACE(Narrow(target.name));
        DeleteSetupLog();
        Lines expected;
        for (const InfCorpusCase& c : infs) {
            const Lines read = FirstIdLog(c);
            expected.insert(expected.end(), read.begin(), read.end());
            if (FirstId(c) == id)
                break;
        }

        EXPECT_EQ(CompareHardwareId(id.c_str()), 1);

        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), expected));
    }
}

TEST_F(InfCorpusTest, FilterWalkTriesEveryReadableIdAndLogsEveryOtherLine)
{
    for (const InfCorpusCase& c : corpus_) {
        SCOPED_TRACE(Narrow(c.name));
        DeleteSetupLog();
        Write(c);
        ScopedPackage package(dir_.Path(), {c.name}, {});
        UpdateDriverCalls update(UpdateDriverCalls::Always(FALSE));
        ASSERT_TRUE(update.Ready());

        EXPECT_EQ(UpdateFilterDriver(c.name.c_str()), c.reach == WalkReach::Models);

        EXPECT_EQ(update.HardwareIds(), FilterWalkIds(c));
        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), FilterWalkLog(c)));
    }
}

}  // namespace
