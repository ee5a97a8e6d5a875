// What the package's filter reads of the flags when the card's modem function starts: exactly
// what lies in the native view of HKLM\SOFTWARE\RudFlag, type and bytes. A flag in the wrong
// view, of the wrong type or with the wrong text shows in what the filter read, as the tests of
// the setup tool's own writes rely on.
#include "modem_card.h"
#include "sample_kit.h"

#include "file_bytes.h"
#include "filter_flags.h"
#include "folder_snapshot.h"
#include "registry_values.h"
#include "setup_log_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::wstring kFlagKeyIn32BitView = L"SOFTWARE\\Wow6432Node\\RudFlag";

struct FlagWrite {
    const char* what;
    REGSAM view;
    DWORD type;
    std::string bytes;
    // What the filter finds: nothing in the native view, or the same type and bytes.
    bool found;
};

void WriteNeedShift(const FlagWrite& write)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFilterFlagKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE | write.view, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << write.what;
    EXPECT_EQ(RegSetValueExW(key, L"NeedShift", 0, write.type, reinterpret_cast<const BYTE*>(write.bytes.data()),
                             static_cast<DWORD>(write.bytes.size())),
              ERROR_SUCCESS)
        << write.what;
    RegCloseKey(key);
}

class FlagReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        RemoveSampleInfsFromStore();
    }
    void TearDown() override
    {
        DeleteSetupLog();
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kFlagKeyIn32BitView);
    }

    RegistryKeySnapshot flags_{HKEY_LOCAL_MACHINE, kFilterFlagKey};
    FolderSnapshot infStore_{InfStoreDir()};
    FolderSnapshot drivers_{DriversDir()};
    SampleKit kit_;
    ModemCard card_;
};

TEST_F(FlagReadingTest, FilterReadsExactlyWhatTheNativeViewHolds)
{
    const FlagWrite cases[] = {
        {"one character, as the setup tool writes it", 0, REG_SZ, "1", true},
        {"the text 0", 0, REG_SZ, "0", true},
        {"a wide text with its terminator", 0, REG_SZ, std::string("1\0\0\0", 4), true},
        {"a number", 0, REG_DWORD, std::string("\1\0\0\0", 4), true},
        {"in the 32-bit view", KEY_WOW64_32KEY, REG_SZ, "1", false},
    };
    ASSERT_EQ(kit_.Run(L"-p"), 0);
    card_.Arrive();
    const std::wstring modem = card_.FunctionInstanceId(0);
    DWORD reads = card_.Node(modem).flagReads;
    ASSERT_EQ(reads, 1u) << "the modem's filter did not read at the card's arrival";

    for (const FlagWrite& write : cases) {
        card_.PullOut();
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kFilterFlagKey);
        DeleteRegistryKey(HKEY_LOCAL_MACHINE, kFlagKeyIn32BitView);
        WriteNeedShift(write);

        card_.Arrive();

        const CardNode node = card_.Node(modem);
        EXPECT_EQ(node.flagReads, ++reads) << write.what;
        EXPECT_EQ(node.needShift.read, write.found) << write.what << ": " << DescribeFlag(node.needShift);
        if (write.found) {
            EXPECT_EQ(node.needShift.type, write.type) << write.what;
            EXPECT_EQ(node.needShift.bytes, write.bytes) << write.what;
        }
        EXPECT_FALSE(node.driverState.read) << write.what << ": no DriverState was written";
    }
}

}  // namespace
