// Mode -i's collection and update in this process: the package globals point at INF
// fixtures, device nodes are made in the prefix, and the library's failures and retries,
// which Wine never reports, are scripted through the update seam.
#include "present_device_update.h"

#include "device_install_library.h"
#include "file_bytes.h"
#include "package_inventory.h"
#include "phantom_device.h"
#include "temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::wstring>;

std::string ModelsInf(const std::vector<std::string>& ids)
{
    std::string text = "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=Modem\r\n"
                       "[Manufacturer]\r\nMaker=Models\r\n[Models]\r\n";
    int n = 0;
    for (const std::string& id : ids)
        text += "Model" + std::to_string(++n) + "=Install," + id + "\r\n";
    return text + "[Install]\r\n";
}

struct UpdateCall {
    std::wstring hardwareId;
    std::wstring infName;
};

std::vector<UpdateCall> g_calls;
std::vector<BOOL> g_outcomes;

BOOL WINAPI ScriptedUpdate(HWND, LPCWSTR hardwareId, LPCWSTR infPath, DWORD, PBOOL)
{
    const std::wstring path = infPath;
    g_calls.push_back({hardwareId, path.substr(path.rfind(L'\\') + 1)});
    const size_t index = g_calls.size() - 1;
    return index < g_outcomes.size() ? g_outcomes[index] : FALSE;
}

class PresentDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wcscpy(g_driverFolderPath, (package_.Path() + L"\\").c_str());
        g_infFileNum = 0;
        g_calls.clear();
        g_outcomes.clear();
    }
    void TearDown() override { ReplaceUpdateDriverOutcome(nullptr); }

    void AddInf(const wchar_t* name, const std::vector<std::string>& ids)
    {
        WriteBytes(package_ / name, ModelsInf(ids));
        wcscpy(g_infFileList[g_infFileNum++], name);
    }
    void Script(std::vector<BOOL> outcomes)
    {
        g_outcomes = std::move(outcomes);
        ReplaceUpdateDriverOutcome(ScriptedUpdate);
    }

    TempDir package_{L"present"};
};

TEST_F(PresentDeviceTest, CollectsDevicesWhoseInstancePrefixTheInfsList)
{
    PhantomDevice card1(L"USB\\VID_1D6B&PID_0A01\\CARD1", {L"USB\\VID_1D6B&PID_0A01"});
    PhantomDevice card2(L"USB\\VID_1D6B&PID_0A01\\CARD2", {L"USB\\VID_1D6B&PID_0A01"});
    PhantomDevice port(L"USB\\VID_1D6B&PID_0A01&MI_02\\7&1A&0&0002", {L"USB\\VID_1D6B&PID_0A01&MI_02"});
    // An ID for the whole device does not name its function, and the other way round.
    PhantomDevice function(L"USB\\VID_1D6B&PID_0A03&MI_00\\7&1B&0&0000", {L"USB\\VID_1D6B&PID_0A03&MI_00"});
    PhantomDevice whole(L"USB\\VID_1D6B&PID_0A04\\CARD4", {L"USB\\VID_1D6B&PID_0A04"});
    PhantomDevice other(L"USB\\VID_1D6B&PID_0A05\\CARD5", {L"USB\\VID_1D6B&PID_0A05"});
    AddInf(L"modem.inf", {"usb\\vid_1d6b&pid_0a01", "USB\\VID_1D6B&PID_0A03"});
    AddInf(L"port.inf", {"USB\\VID_1D6B&PID_0A01&MI_02", "USB\\VID_1D6B&PID_0A01", "USB\\VID_1D6B&PID_0A04&MI_00"});

    Ids matched = {L"left over"};
    ASSERT_TRUE(CollectPresentDeviceIds(matched));

    // Enumeration order is the device tree's: compare as a sorted list.
    std::sort(matched.begin(), matched.end());
    EXPECT_EQ(matched, (Ids{L"USB\\VID_1D6B&PID_0A01", L"USB\\VID_1D6B&PID_0A01", L"USB\\VID_1D6B&PID_0A01&MI_02"}));
}

TEST_F(PresentDeviceTest, InfThatCannotBeWalkedStopsTheCollection)
{
    PhantomDevice card(L"USB\\VID_1D6B&PID_0A01\\CARD1", {L"USB\\VID_1D6B&PID_0A01"});
    AddInf(L"modem.inf", {"USB\\VID_1D6B&PID_0A01"});
    WriteBytes(package_ / L"port.inf", "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n[Manufacturer]\r\n"
                                       "Maker=Models\r\n[Models]\r\nBare=Install\r\n");
    wcscpy(g_infFileList[g_infFileNum++], L"port.inf");

    Ids matched;
    EXPECT_FALSE(CollectPresentDeviceIds(matched));
}

TEST_F(PresentDeviceTest, InfThatCannotBeWalkedStopsTheModeBeforeAnyUpdate)
{
    Script({TRUE});
    PhantomDevice card(L"USB\\VID_1D6B&PID_0A01\\CARD1", {L"USB\\VID_1D6B&PID_0A01"});
    AddInf(L"modem.inf", {"USB\\VID_1D6B&PID_0A01"});
    WriteBytes(package_ / L"broken.inf", "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n");
    wcscpy(g_infFileList[g_infFileNum++], L"broken.inf");

    EXPECT_FALSE(InstallPresentDevices());

    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PresentDeviceTest, NoMatchingDeviceMakesNoUpdateCall)
{
    Script({TRUE});
    AddInf(L"modem.inf", {"USB\\VID_1D6B&PID_0A09"});

    EXPECT_TRUE(InstallPresentDevices());

    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PresentDeviceTest, EachDeviceGetsTheFirstInfThatInstallsAndFailuresAreRetried)
{
    PhantomDevice card(L"USB\\VID_1D6B&PID_0A01\\CARD1", {L"USB\\VID_1D6B&PID_0A01"});
    PhantomDevice port(L"USB\\VID_1D6B&PID_0A01&MI_02\\7&1A&0&0002", {L"USB\\VID_1D6B&PID_0A01&MI_02"});
    AddInf(L"modem.inf", {"USB\\VID_1D6B&PID_0A01", "USB\\VID_1D6B&PID_0A01&MI_02"});
    AddInf(L"port.inf", {"USB\\VID_1D6B&PID_0A01&MI_02"});
    Ids matched;
    ASSERT_TRUE(CollectPresentDeviceIds(matched));
    ASSERT_EQ(matched.size(), 2u);
    const std::wstring first = matched[0], second = matched[1];
    static_assert(kUpdateAttempts == 3, "the script below spends three attempts");
    // modem.inf: the first device fails twice and then installs; the second fails every attempt.
    // port.inf: only the second device is left, and it installs at once.
    Script({FALSE, FALSE, TRUE, FALSE, FALSE, FALSE, TRUE});

    const DWORD start = GetTickCount();
    EXPECT_TRUE(InstallPresentDevices());
    const DWORD elapsed = GetTickCount() - start;

    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {first, L"modem.inf"},  {first, L"modem.inf"},  {first, L"modem.inf"},
        {second, L"modem.inf"}, {second, L"modem.inf"}, {second, L"modem.inf"},
        {second, L"port.inf"}};
    ASSERT_EQ(g_calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_calls[i].hardwareId, expected[i].first) << "call " << i;
        EXPECT_EQ(g_calls[i].infName, expected[i].second) << "call " << i;
    }
    // Four failed attempts were followed by another attempt, each after the pause.
    EXPECT_GE(elapsed + 50, 4 * kUpdateRetryPauseMs);
}

}  // namespace
