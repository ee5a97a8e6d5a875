// Mode -i's collection and update in this process: the package globals point at INF
// fixtures, device nodes are made in the prefix, and the update function that the tool looks
// up in newdev.dll is held through this program's import of kernel32!GetProcAddress, so that
// the library's failures and retries, which Wine never reports, can be scripted. The pauses
// between retries are seen through this program's import of kernel32!Sleep: each is recorded
// with its length and where it falls among the update calls, and none is slept.
#include "present_device_update.h"

#include "file_bytes.h"
#include "hardware_id_table.h"
#include "import_hook.h"
#include "package_inventory.h"
#include "phantom_device.h"
#include "temp_dir.h"
#include "update_driver_calls.h"

#include <windows.h>
#include <newdev.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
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

// A pause that the code asked for, and how many update calls came before it.
struct Pause {
    size_t afterCalls;
    DWORD ms;
    bool operator==(const Pause& other) const { return afterCalls == other.afterCalls && ms == other.ms; }
};

const UpdateDriverCalls* g_update;  // the test's, while it runs
std::vector<Pause> g_pauses;

void WINAPI RecordedSleep(DWORD ms)
{
    g_pauses.push_back({g_update ? g_update->seen.size() : 0, ms});
}

void PrintTo(const Pause& pause, std::ostream* out)
{
    *out << pause.ms << " ms after call " << pause.afterCalls;
}

std::wstring FileName(const std::wstring& path)
{
    return path.substr(path.rfind(L'\\') + 1);
}

class PresentDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wcscpy(g_driverFolderPath, (package_.Path() + L"\\").c_str());
        g_infFileNum = 0;
        g_pauses.clear();
        ASSERT_TRUE(sleep_.Ready());
    }
    void TearDown() override { g_update = nullptr; }

    void AddInf(const wchar_t* name, const std::vector<std::string>& ids)
    {
        WriteBytes(package_ / name, ModelsInf(ids));
        wcscpy(g_infFileList[g_infFileNum++], name);
    }
    // From now on the update function the tool finds has these outcomes, in call order.
    void Script(UpdateDriverCalls::Script script)
    {
        update_.reset();
        update_ = std::make_unique<UpdateDriverCalls>(std::move(script));
        ASSERT_TRUE(update_->Ready());
        g_update = update_.get();
    }
    const std::vector<UpdateDriverCalls::Call>& Calls() const { return update_->seen; }

    TempDir package_{L"present"};
    ImportHook sleep_{"kernel32.dll", "Sleep", reinterpret_cast<void*>(RecordedSleep)};
    std::unique_ptr<UpdateDriverCalls> update_;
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
    InfHardwareIds infIds = {{L"left over"}};
    ASSERT_TRUE(CollectPresentDeviceIds(matched, infIds));

    // Enumeration order is the device tree's: compare as a sorted list.
    std::sort(matched.begin(), matched.end());
    EXPECT_EQ(matched, (Ids{L"USB\\VID_1D6B&PID_0A01", L"USB\\VID_1D6B&PID_0A01", L"USB\\VID_1D6B&PID_0A01&MI_02"}));
    EXPECT_EQ(infIds, (InfHardwareIds{{L"USB\\VID_1D6B&PID_0A01", L"USB\\VID_1D6B&PID_0A03"},
                                      {L"USB\\VID_1D6B&PID_0A01&MI_02", L"USB\\VID_1D6B&PID_0A01",
                                       L"USB\\VID_1D6B&PID_0A04&MI_00"}}));
}

TEST_F(PresentDeviceTest, InfThatCannotBeWalkedStopsTheCollection)
{
    PhantomDevice card(L"USB\\VID_1D6B&PID_0A01\\CARD1", {L"USB\\VID_1D6B&PID_0A01"});
    AddInf(L"modem.inf", {"USB\\VID_1D6B&PID_0A01"});
    WriteBytes(package_ / L"port.inf", "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n[Manufacturer]\r\n"
                                       "Maker=Models\r\n[Models]\r\nBare=Install\r\n");
    wcscpy(g_infFileList[g_infFileNum++], L"port.inf");

    Ids matched;
    InfHardwareIds infIds;
    EXPECT_FALSE(CollectPresentDeviceIds(matched, infIds));
}

TEST_F(PresentDeviceTest, InfThatCannotBeWalkedStopsTheModeBeforeAnyUpdate)
{
    Script(UpdateDriverCalls::InTurn({TRUE}));
    PhantomDevice card(L"USB\\VID_1D6B&PID_0A01\\CARD1", {L"USB\\VID_1D6B&PID_0A01"});
    AddInf(L"modem.inf", {"USB\\VID_1D6B&PID_0A01"});
    WriteBytes(package_ / L"broken.inf", "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n");
    wcscpy(g_infFileList[g_infFileNum++], L"broken.inf");

    EXPECT_FALSE(InstallPresentDevices());

    EXPECT_TRUE(Calls().empty());
}

TEST_F(PresentDeviceTest, NoMatchingDeviceMakesNoUpdateCall)
{
    Script(UpdateDriverCalls::InTurn({TRUE}));
    AddInf(L"modem.inf", {"USB\\VID_1D6B&PID_0A09"});

    EXPECT_TRUE(InstallPresentDevices());

    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(update_->lookedUpIn.size(), 1u) << "the library is looked up all the same";
}

TEST_F(PresentDeviceTest, EachDeviceGetsTheFirstInfThatInstallsAndFailuresAreRetried)
{
    PhantomDevice card(L"USB\\VID_1D6B&PID_0A01\\CARD1", {L"USB\\VID_1D6B&PID_0A01"});
    PhantomDevice port(L"USB\\VID_1D6B&PID_0A01&MI_02\\7&1A&0&0002", {L"USB\\VID_1D6B&PID_0A01&MI_02"});
    AddInf(L"modem.inf", {"USB\\VID_1D6B&PID_0A01", "USB\\VID_1D6B&PID_0A01&MI_02"});
    AddInf(L"port.inf", {"USB\\VID_1D6B&PID_0A01&MI_02"});
    Ids matched;
    InfHardwareIds infIds;
    ASSERT_TRUE(CollectPresentDeviceIds(matched, infIds));
    ASSERT_EQ(matched.size(), 2u);
    const std::wstring first = matched[0], second = matched[1];
    static_assert(kUpdateAttempts == 3, "the script below spends three attempts");
    // modem.inf: the first device fails twice and then installs; the second fails every attempt.
    // port.inf: only the second device is left, and it installs at once.
    Script(UpdateDriverCalls::InTurn({FALSE, FALSE, TRUE, FALSE, FALSE, FALSE, TRUE}));

    EXPECT_TRUE(InstallPresentDevices());

    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {first, L"modem.inf"},  {first, L"modem.inf"},  {first, L"modem.inf"},
        {second, L"modem.inf"}, {second, L"modem.inf"}, {second, L"modem.inf"},
        {second, L"port.inf"}};
    ASSERT_EQ(Calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Calls()[i].hardwareId, expected[i].first) << "call " << i;
        EXPECT_EQ(FileName(Calls()[i].infPath), expected[i].second) << "call " << i;
    }
    // Four failed attempts were followed by another attempt, each after the pause; the last
    // attempt of a device and INF, failed or not, is followed by none.
    const std::vector<Pause> pauses = {{1, kUpdateRetryPauseMs}, {2, kUpdateRetryPauseMs},
                                       {4, kUpdateRetryPauseMs}, {5, kUpdateRetryPauseMs}};
    EXPECT_EQ(g_pauses, pauses);
}

// The call as the library gets it: no window to own its dialogs, the device's instance-ID
// prefix, the INF by its full path in the package folder, force and nothing else, and a reboot
// indication cleared before each attempt; the function comes from the system's newdev.dll.
TEST_F(PresentDeviceTest, EveryAttemptForcesTheInstallAndGetsAClearedRebootIndication)
{
    PhantomDevice card(L"USB\\VID_1D6B&PID_0A01\\CARD1", {L"USB\\VID_1D6B&PID_0A01"});
    AddInf(L"modem.inf", {"USB\\VID_1D6B&PID_0A01"});
    Script(UpdateDriverCalls::InTurn({FALSE, FALSE, TRUE}));

    EXPECT_TRUE(InstallPresentDevices());

    ASSERT_EQ(Calls().size(), 3u);
    for (size_t i = 0; i < Calls().size(); ++i) {
        const UpdateDriverCalls::Call& call = Calls()[i];
        EXPECT_EQ(call.parent, nullptr) << "call " << i << ": no parent window";
        EXPECT_EQ(call.hardwareId, L"USB\\VID_1D6B&PID_0A01") << "call " << i;
        EXPECT_EQ(call.infPath, package_ / L"modem.inf") << "call " << i << ": the full path";
        EXPECT_EQ(call.flags, static_cast<DWORD>(INSTALLFLAG_FORCE)) << "call " << i << ": force and nothing else";
        EXPECT_TRUE(call.restartGiven) << "call " << i;
        EXPECT_FALSE(call.restartAtCall) << "call " << i << ": cleared before the attempt";
    }
    ASSERT_EQ(update_->lookedUpIn.size(), 1u) << "looked up once per run";
    EXPECT_EQ(_wcsicmp(update_->lookedUpIn[0].c_str(), SystemNewdevPath().c_str()), 0)
        << Narrow(update_->lookedUpIn[0]);
}

// --- Where the update pauses ----------------------------------------------------------------
// A stand-in for the library as Windows runs it: an INF installs only on a device whose
// instance-ID prefix it lists, and a card that is still settling fails a few times first.

struct CardFunction {
    const wchar_t* suffix;     // behind the card model's ID: L"" for the USB device itself
    const wchar_t* servedBy;   // the one package INF that lists it
    int settlingFailures;      // failures of that INF before it installs
};

struct TracedCall {
    std::wstring hardwareId;
    std::string infName;
};

std::map<std::wstring, std::wstring> g_servedBy;  // by instance-ID prefix
std::map<std::wstring, int> g_failuresLeft;
std::vector<TracedCall> g_trace;

BOOL CardLikeUpdate(const UpdateDriverCalls::Call& call)
{
    const std::wstring infName = FileName(call.infPath);
    g_trace.push_back({call.hardwareId, Narrow(infName)});
    BOOL installed = FALSE;
    const auto servedBy = g_servedBy.find(call.hardwareId);
    if (servedBy != g_servedBy.end() && infName == servedBy->second) {
        installed = g_failuresLeft[call.hardwareId] == 0;
        if (!installed)
            --g_failuresLeft[call.hardwareId];
    }
    return installed;
}

using DeviceTrace = std::vector<std::string>;

// Each device's calls in order: the INF of each call, and after it every pause that the code
// asked for before its next call, with its length. Pauses before the first call go to a
// device of their own.
std::map<std::wstring, DeviceTrace> TracePerDevice()
{
    std::map<std::wstring, DeviceTrace> traces;
    auto pause = g_pauses.begin();
    for (; pause != g_pauses.end() && pause->afterCalls == 0; ++pause)
        traces[L"(before any call)"].push_back("pause " + std::to_string(pause->ms) + " ms");
    for (size_t i = 0; i < g_trace.size(); ++i) {
        DeviceTrace& trace = traces[g_trace[i].hardwareId];
        trace.push_back(g_trace[i].infName);
        for (; pause != g_pauses.end() && pause->afterCalls == i + 1; ++pause)
            trace.push_back("pause " + std::to_string(pause->ms) + " ms");
    }
    return traces;
}

struct PauseCase {
    const char* what;
    std::vector<const wchar_t*> infs;  // package list order, as the INF store's folder lists them
    std::vector<CardFunction> card;
    std::map<std::wstring, DeviceTrace> expected;  // by suffix
};

// The sample package, and the five-INF package of the benchmark (the sample package and
// bench/package), on a card of the first model.
const wchar_t* const kSamplePackage[] = {L"Pellorad.inf", L"RudModem.inf", L"RudPort.inf"};
const wchar_t* const kFiveInfPackage[] = {L"Pellorad.inf", L"RudGps.inf", L"RudModem.inf", L"RudNet.inf",
                                          L"RudPort.inf"};

std::wstring PackageSource(const std::wstring& name)
{
    const bool sample = std::find_if(std::begin(kSamplePackage), std::end(kSamplePackage),
                                     [&](const wchar_t* listed) { return name == listed; }) != std::end(kSamplePackage);
    return std::wstring(KIT_SOURCE_DIR) + (sample ? L"/package/" : L"/bench/package/") + name;
}

TEST_F(PresentDeviceTest, OnlyAnInfThatListsTheDeviceIsRetriedAfterAPause)
{
    static_assert(kUpdateRetryPauseMs == 500, "the traces below spell out the pause");
    const std::vector<const wchar_t*> sample(std::begin(kSamplePackage), std::end(kSamplePackage));
    const std::vector<const wchar_t*> five(std::begin(kFiveInfPackage), std::end(kFiveInfPackage));
    const PauseCase cases[] = {
        {"sample package, card ready",
         sample,
         {{L"", L"Pellorad.inf", 0}, {L"&MI_00", L"RudModem.inf", 0}, {L"&MI_01", L"RudPort.inf", 0}},
         {{L"", {"Pellorad.inf"}},
          {L"&MI_00", {"Pellorad.inf", "RudModem.inf"}},
          {L"&MI_01", {"Pellorad.inf", "RudModem.inf", "RudPort.inf"}}}},
        {"sample package, card still settling",
         sample,
         {{L"", L"Pellorad.inf", 0}, {L"&MI_00", L"RudModem.inf", 2}, {L"&MI_01", L"RudPort.inf", 3}},
         {{L"", {"Pellorad.inf"}},
          {L"&MI_00", {"Pellorad.inf", "RudModem.inf", "pause 500 ms", "RudModem.inf", "pause 500 ms", "RudModem.inf"}},
          {L"&MI_01", {"Pellorad.inf", "RudModem.inf", "RudPort.inf", "pause 500 ms", "RudPort.inf", "pause 500 ms", "RudPort.inf"}}}},
        {"five-INF package, card of four functions ready",
         five,
         {{L"", L"Pellorad.inf", 0},
          {L"&MI_00", L"RudModem.inf", 0},
          {L"&MI_01", L"RudPort.inf", 0},
          {L"&MI_02", L"RudGps.inf", 0},
          {L"&MI_03", L"RudNet.inf", 0}},
         {{L"", {"Pellorad.inf"}},
          {L"&MI_00", {"Pellorad.inf", "RudGps.inf", "RudModem.inf"}},
          {L"&MI_01", {"Pellorad.inf", "RudGps.inf", "RudModem.inf", "RudNet.inf", "RudPort.inf"}},
          {L"&MI_02", {"Pellorad.inf", "RudGps.inf"}},
          {L"&MI_03", {"Pellorad.inf", "RudGps.inf", "RudModem.inf", "RudNet.inf"}}}},
        {"five-INF package, one function still settling",
         five,
         {{L"", L"Pellorad.inf", 0},
          {L"&MI_00", L"RudModem.inf", 0},
          {L"&MI_01", L"RudPort.inf", 0},
          {L"&MI_02", L"RudGps.inf", 0},
          {L"&MI_03", L"RudNet.inf", 1}},
         {{L"", {"Pellorad.inf"}},
          {L"&MI_00", {"Pellorad.inf", "RudGps.inf", "RudModem.inf"}},
          {L"&MI_01", {"Pellorad.inf", "RudGps.inf", "RudModem.inf", "RudNet.inf", "RudPort.inf"}},
          {L"&MI_02", {"Pellorad.inf", "RudGps.inf"}},
          {L"&MI_03", {"Pellorad.inf", "RudGps.inf", "RudModem.inf", "RudNet.inf", "pause 500 ms", "RudNet.inf"}}}},
    };
    const std::wstring model = kCardHardwareIds[0];
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_infFileNum = 0;
        for (const wchar_t* name : c.infs) {
            ASSERT_TRUE(CopyFileW(PackageSource(name).c_str(), (package_ / name).c_str(), FALSE)) << Narrow(name);
            wcscpy(g_infFileList[g_infFileNum++], name);
        }
        std::vector<std::unique_ptr<PhantomDevice>> nodes;
        g_servedBy.clear();
        g_failuresLeft.clear();
        for (const CardFunction& function : c.card) {
            const std::wstring prefix = model + function.suffix;
            nodes.push_back(std::make_unique<PhantomDevice>(prefix + L"\\KITPAUSE", Ids{prefix}));
            g_servedBy[prefix] = function.servedBy;
            g_failuresLeft[prefix] = function.settlingFailures;
        }
        g_trace.clear();
        Script(CardLikeUpdate);
        g_pauses.clear();

        EXPECT_TRUE(InstallPresentDevices());

        std::map<std::wstring, DeviceTrace> expected;
        for (const auto& device : c.expected)
            expected[model + device.first] = device.second;
        EXPECT_EQ(TracePerDevice(), expected);
    }
}

}  // namespace
