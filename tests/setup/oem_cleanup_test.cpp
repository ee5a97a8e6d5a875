// RemoveOemInfFile and the edges of SearchAndDelOemFile in this process, with a temporary
// folder standing in for the INF store (the real store is covered through ombrix64.exe).
#include "oem_cleanup.h"

#include "deep_folder.h"
#include "file_bytes.h"
#include "handles.h"
#include "scoped_package.h"
#include "setup_log_reader.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kInfText[] = "[Version]\nSignature=\"$Windows NT$\"\n";

// Each test starts with no setup log and with the INF folder global pointing at its own temporary
// store, so the log checks see only what that test caused.
class RemoveOemInfFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        UseStore(store_.Path());
    }
    void TearDown() override { DeleteSetupLog(); }

    // Sets the path the tests build names from and the global that the code under test reads. Both
    // must change together, or the files seeded would lie in a folder the cleanup does not look
    // in.
    void UseStore(const std::wstring& folder)
    {
        storeDir_ = folder;
        SetFolderGlobal(g_infDirPath, folder);
    }
    std::wstring Store(const std::wstring& name) const { return storeDir_ + L"\\" + name; }
    void Seed(const std::wstring& name, bool readOnly = false) const
    {
        WriteBytes(Store(name), kInfText);
        // Set after the write, since a file already marked read-only could not be opened for
        // writing.
        SetReadOnly(Store(name), readOnly);
    }

    // Must stay declared before package_, whose initializer takes its path; members are built in
    // declaration order.
    TempDir store_{L"store"};
    ScopedPackage package_{store_.Path(), {}, {}};
    std::wstring storeDir_;
};

TEST_F(RemoveOemInfFileTest, DeletesTheInfAndItsPnfReadOnlyOnesToo)
{
    // DeleteFileW refuses a read-only file, so the attribute has to be cleared before either
    // delete can succeed. The oem13 pair shows that only the named INF is touched.
    Seed(L"oem12.inf", true);
    Seed(L"oem12.PNF", true);
    Seed(L"oem13.inf");
    Seed(L"oem13.PNF");

    EXPECT_EQ(RemoveOemInfFile(L"oem12.inf"), 1);

    EXPECT_FALSE(FileExists(Store(L"oem12.inf")));
    EXPECT_FALSE(FileExists(Store(L"oem12.PNF")));
    EXPECT_TRUE(FileExists(Store(L"oem13.inf")));
    EXPECT_TRUE(FileExists(Store(L"oem13.PNF")));
    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"Removed INF File Successed", "Removed PNF File Successed"}));
}

TEST_F(RemoveOemInfFileTest, MissingPnfIsReportedAfterTheInfIsGone)
{
    Seed(L"oem12.inf");

    // The result is 1 only when both files went: here the INF is deleted and stays deleted, yet
    // the call returns 0.
    EXPECT_EQ(RemoveOemInfFile(L"oem12.inf"), 0);

    EXPECT_FALSE(FileExists(Store(L"oem12.inf")));
    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"Removed INF File Successed", "Removed PNF File Failed"}));
}

struct UndeletableInf {
    const char* what;
    bool present;  // held open, without delete sharing, by someone else; else missing
};

TEST_F(RemoveOemInfFileTest, InfThatCannotBeDeletedKeepsItsPnf)
{
    for (const UndeletableInf& c : {UndeletableInf{"INF held open", true}, UndeletableInf{"INF missing", false}}) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so without this the second case would also find the
        // first one's log line.
        DeleteSetupLog();
        Seed(L"oem12.PNF");
        UniqueHandle held;
        if (c.present) {
            Seed(L"oem12.inf");
            held.Reset(CreateFileW(Store(L"oem12.inf").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held);
        }

        EXPECT_EQ(RemoveOemInfFile(L"oem12.inf"), 0);

        // Closed before the cleanup below, or the INF would survive into the "INF missing" case.
        held.Reset();
        EXPECT_EQ(FileExists(Store(L"oem12.inf")), c.present);
        EXPECT_TRUE(FileExists(Store(L"oem12.PNF")));
        EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"Removed INF File Failed"}));
        DeleteFileW(Store(L"oem12.inf").c_str());
    }
}

// Only the name's own dot counts: a dot in the store's folder name never does.
TEST_F(RemoveOemInfFileTest, NameWithoutADotGetsItsPnfBesideIt)
{
    CreateDirectoryW((store_ / L"inf.d").c_str(), nullptr);
    UseStore(store_ / L"inf.d");
    Seed(L"oem12");
    Seed(L"oem12.PNF");
    // A decoy: cutting the full path at its last dot would turn <store>\inf.d\oem12 into
    // <store>\inf.PNF.
    WriteBytes(store_ / L"inf.PNF", "beside the store");

    EXPECT_EQ(RemoveOemInfFile(L"oem12"), 1);

    EXPECT_FALSE(FileExists(Store(L"oem12.PNF")));
    EXPECT_TRUE(FileExists(store_ / L"inf.PNF"));
}

// <deep>\oem1234.inf passes MAX_PATH by one character; cut short, it would name <deep>\oem1234.in.
TEST_F(RemoveOemInfFileTest, PathThatWouldNotFitIsLeftAlone)
{
    // The folder is 248 characters; a backslash and the 11 of oem1234.inf make 260, one more than
    // MAX_PATH holds beside the terminator.
    UseStore(MakeDeepFolder(store_.Path(), MAX_PATH - 12));
    Seed(L"oem1234.in");
    Seed(L"oem1234.PN");

    EXPECT_EQ(RemoveOemInfFile(L"oem1234.inf"), 0);

    EXPECT_TRUE(FileExists(Store(L"oem1234.in")));
    EXPECT_TRUE(FileExists(Store(L"oem1234.PN")));
    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"RemoveOemInfFile: the path of oem1234.inf is too long, left in place"}));
}

TEST_F(RemoveOemInfFileTest, SearchInAStoreTooDeepForThePatternRemovesNothing)
{
    // A folder of 251 characters leaves room for 8 more before the terminator, the backslash
    // included.
    UseStore(MakeDeepFolder(store_.Path(), MAX_PATH - 9));

    EXPECT_EQ(SearchAndDelOemFile(), 0);

    EXPECT_TRUE(SetupLogIs(ReadSetupLog(), {"SearchAndDelOemFile: the INF folder path is too long"}));
}

}  // namespace
