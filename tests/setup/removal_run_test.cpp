// Mode -u of the real ombrix64.exe as a process of its own, with Wine's own class installer:
// the flag values it leaves in the registry and the card nodes it leaves in the device tree.
#include "setup_tool_kit.h"

#include "file_bytes.h"
#include "filter_flags.h"
#include "hardware_id_table.h"
#include "phantom_device.h"
#include "registry_values.h"
#include "setup_log_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const HKEY kRoot = HKEY_LOCAL_MACHINE;

class RemovalRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        kit_.AddFile(L"Win7_64", L"kitmodem.inf", "[Version]\r\n");
        kit_.AddFile(L"Win7_64", L"kitremoval.sys", "stand-in");
    }
    void TearDown() override { DeleteSetupLog(); }

    // Runs -u and checks what every such run must leave: exit code 0, "NeedShift" holding the
    // single byte of "0", and no failure of the flag write in the log.
    void RunRemoval()
    {
        EXPECT_EQ(kit_.Run(L"-u"), 0);
        EXPECT_TRUE(RegistryValueIs(kRoot, kFilterFlagKey, L"NeedShift", REG_SZ, "\x30"));
        std::vector<std::string> lines;
        ASSERT_TRUE(SplitSetupLog(ReadSetupLog(), lines));
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("EnableFilterVendorCmd"), std::string::npos) << line;
    }

    RegistryKeySnapshot saved_{kRoot, kFilterFlagKey};
    SetupToolKit kit_;
};

TEST_F(RemovalRunTest, CreatesTheFlagKeyOnFirstUse)
{
    DeleteRegistryKey(kRoot, kFilterFlagKey);

    RunRemoval();

    RegistryValue driverState;
    EXPECT_FALSE(ReadRegistryValue(kRoot, kFilterFlagKey, L"DriverState", driverState));
}

TEST_F(RemovalRunTest, ClearsNeedShiftAndLeavesTheOtherValues)
{
    DeleteRegistryKey(kRoot, kFilterFlagKey);
    const RegistryValue kept[] = {
        {L"DriverState", REG_SZ, "1"},
        {L"Vendor", REG_DWORD, std::string("\x2a\x00\x00\x00", 4)},
    };
    for (const RegistryValue& value : kept)
        WriteRegistryValue(kRoot, kFilterFlagKey, value);
    WriteRegistryValue(kRoot, kFilterFlagKey, {L"NeedShift", REG_SZ, "1"});

    RunRemoval();

    for (const RegistryValue& value : kept)
        EXPECT_TRUE(RegistryValueIs(kRoot, kFilterFlagKey, value.name, value.type, value.bytes));
}

// Wine's class installer refuses the removal parameters, so the class installer is never
// asked to remove: every card node must still be there, and the flag is cleared all the same.
TEST_F(RemovalRunTest, CardNodesStayWhenTheRemovalParametersAreRefused)
{
    std::vector<std::unique_ptr<PhantomDevice>> nodes;
    for (int i : {0, kHardwareIdCount / 2, kHardwareIdCount - 1}) {
        const std::wstring entry = kCardHardwareIds[i];
        nodes.push_back(std::make_unique<PhantomDevice>(entry + L"\\KITCARD",
                                                        std::vector<std::wstring>{entry + L"&REV_0100", entry}));
        nodes.push_back(std::make_unique<PhantomDevice>(
            entry + L"&MI_00\\KITCARD", std::vector<std::wstring>{entry + L"&REV_0100&MI_00", entry + L"&MI_00"},
            kModemClass));
    }

    RunRemoval();

    for (const auto& node : nodes)
        EXPECT_TRUE(node->Exists()) << Narrow(node->InstanceId());
}

}  // namespace
