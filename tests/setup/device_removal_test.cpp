// The removal passes over device nodes made in the prefix: enumeration and matching run for
// real. The two class-installer calls go through a recording stand-in, because Wine's class
// installer cannot take removal parameters; the device set request is seen through this
// program's import table, on its way to the Setup API.
#include "device_removal.h"

#include "filter_flags.h"
#include "hardware_id_table.h"
#include "import_hook.h"
#include "phantom_device.h"
#include "registry_values.h"
#include "setup_log_reader.h"

#include <windows.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sees which devices reach the class installer; attaching can be made to fail, and the
// removal can be carried out for real.
class RecordingClassInstaller : public ClassInstaller {
public:
    enum Behaviour { Record, Remove, RefuseParams };
    explicit RecordingClassInstaller(Behaviour behaviour) : behaviour_(behaviour) {}

    BOOL SetClassInstallParams(HDEVINFO set, SP_DEVINFO_DATA* device, SP_CLASSINSTALL_HEADER* params,
                               DWORD paramsSize) override
    {
        attached.push_back(DeviceInstanceId(set, device));
        const auto* removal = reinterpret_cast<const SP_REMOVEDEVICE_PARAMS*>(params);
        if (paramsSize != sizeof(SP_REMOVEDEVICE_PARAMS) || params->cbSize != sizeof(SP_CLASSINSTALL_HEADER) ||
            params->InstallFunction != DIF_REMOVE || removal->Scope != DI_REMOVEDEVICE_GLOBAL ||
            removal->HwProfile != 0)
            badParams.push_back(attached.back());
        return behaviour_ != RefuseParams;
    }

    BOOL CallClassInstaller(DI_FUNCTION function, HDEVINFO set, SP_DEVINFO_DATA* device) override
    {
        EXPECT_EQ(function, static_cast<DI_FUNCTION>(DIF_REMOVE));
        removed.push_back(DeviceInstanceId(set, device));
        return behaviour_ == Remove ? SetupDiCallClassInstaller(DIF_REMOVE, set, device) : TRUE;
    }

    std::vector<std::wstring> attached;
    std::vector<std::wstring> removed;
    std::vector<std::wstring> badParams;

private:
    Behaviour behaviour_;
};

// Every SetupDiGetClassDevsW call that this program makes while the object lives, seen
// through its import table, so that what is recorded is the call the tool ships. Each call
// goes on to the Setup API with the system's view of which nodes are plugged in, which Wine
// does not have (it counts every registered node as present): a set asked for with
// DIGCF_PRESENT leaves out the nodes named unplugged.
class DeviceSetRequests {
public:
    struct Request {
        const GUID* setupClass;  // compared only with null: the removal names no class
        std::wstring enumerator;
        HWND parent;
        DWORD flags;
    };

    explicit DeviceSetRequests(std::vector<std::wstring> unplugged = {}) : unplugged_(std::move(unplugged))
    {
        active_ = this;
    }
    ~DeviceSetRequests() { active_ = nullptr; }
    DeviceSetRequests(const DeviceSetRequests&) = delete;
    DeviceSetRequests& operator=(const DeviceSetRequests&) = delete;

    bool Ready() const { return hook_.Ready(); }

    std::vector<Request> seen;

private:
    using GetClassDevsProc = HDEVINFO(WINAPI*)(const GUID*, PCWSTR, HWND, DWORD);

    static HDEVINFO WINAPI Seen(const GUID* setupClass, PCWSTR enumerator, HWND parent, DWORD flags)
    {
        active_->seen.push_back({setupClass, enumerator ? enumerator : L"(null)", parent, flags});
        const auto real = reinterpret_cast<GetClassDevsProc>(active_->hook_.Original());
        HDEVINFO set = real(setupClass, enumerator, parent, flags & ~DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE || !(flags & DIGCF_PRESENT))
            return set;
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof device;
        // A member taken out of the set leaves its index to the next one.
        for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device);) {
            if (!active_->IsUnplugged(DeviceInstanceId(set, &device)) || !SetupDiDeleteDeviceInfo(set, &device))
                ++index;
        }
        return set;
    }

    bool IsUnplugged(const std::wstring& instanceId) const
    {
        return std::any_of(unplugged_.begin(), unplugged_.end(),
                           [&](const std::wstring& id) { return _wcsicmp(id.c_str(), instanceId.c_str()) == 0; });
    }

    static DeviceSetRequests* active_;
    std::vector<std::wstring> unplugged_;
    ImportHook hook_{"setupapi.dll", "SetupDiGetClassDevsW", reinterpret_cast<void*>(Seen)};
};

DeviceSetRequests* DeviceSetRequests::active_;

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    return text;
}

std::wstring Upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(towupper(c)); });
    return text;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> ids)
{
    for (std::wstring& id : ids)
        id = Upper(id);  // the device tree may spell instance IDs in upper case
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A product number of the table's vendor that no card model uses.
std::wstring SameVendorOtherProduct()
{
    const std::wstring vendorPart = std::wstring(kCardHardwareIds[0]).substr(0, 17);  // USB\VID_vvvv&PID_
    for (unsigned product = 0; product <= 0xFFFF; ++product) {
        wchar_t digits[5];
        swprintf(digits, 5, L"%04X", product);
        const std::wstring candidate = vendorPart + digits;
        if (std::none_of(std::begin(kCardHardwareIds), std::end(kCardHardwareIds),
                         [&](const wchar_t* id) { return candidate == id; }))
            return candidate;
    }
    return L"";
}

// Where a walk of the USB enumerator's nodes meets this one.
size_t WalkPosition(const std::wstring& instanceId)
{
    const std::vector<std::wstring> walk = UsbDeviceNodes();
    return std::find_if(walk.begin(), walk.end(), [&](const std::wstring& id) { return Upper(id) == Upper(instanceId); }) -
           walk.begin();
}

struct NodeCase {
    const char* what;
    std::wstring instanceId;
    std::vector<std::wstring> hardwareIds;
    GUID setupClass;
    bool matches;  // one of its hardware IDs begins with the entry of the pass
};

// The nodes around one card model, named so that the USB enumerator lists the ones that must
// be skipped before some that must be removed.
std::vector<NodeCase> NodesAround(const std::wstring& entry)
{
    const std::wstring other = SameVendorOtherProduct();
    const std::wstring nextModel = entry == kCardHardwareIds[1] ? kCardHardwareIds[2] : kCardHardwareIds[1];
    return {
        {"card's USB device", entry + L"\\KITCARD", {entry + L"&REV_0100", entry}, kUsbClass, true},
        {"interface function 0", entry + L"&MI_00\\KITCARD", {entry + L"&REV_0100&MI_00", entry + L"&MI_00"}, kModemClass, true},
        {"interface function 2", entry + L"&MI_02\\KITCARD", {entry + L"&REV_0100&MI_02", entry + L"&MI_02"}, kPortsClass, true},
        {"device without hardware IDs", L"USB\\KITANONYMOUS\\1", {}, kUsbClass, false},
        {"second hardware ID matches", L"USB\\KITSECOND\\1", {L"USB\\KITHUB&REV_0001", entry + L"&REV_0200"}, kUsbClass, true},
        {"lower-case hardware ID", L"USB\\KITLOWER\\1", {Lower(entry) + L"&rev_0100"}, kModemClass, true},
        {"hardware ID that is the entry", L"USB\\KITEXACT\\1", {entry}, kUsbClass, true},
        {"hardware ID of 20 characters", L"USB\\KITSHORT\\1", {entry.substr(0, 20)}, kUsbClass, false},
        {"same vendor, other product", other + L"\\KITCARD", {other + L"&REV_0100", other}, kUsbClass, false},
        {"another card model", nextModel + L"\\KITCARD", {nextModel + L"&REV_0100", nextModel}, kUsbClass, false},
        {"matching ID outside the USB enumerator", L"KITBUS\\KITCARD\\1", {entry}, kModemClass, false},
    };
}

class DeviceRemovalTest : public ::testing::Test {
protected:
    void MakeNodes(const std::vector<NodeCase>& cases)
    {
        for (const NodeCase& c : cases)
            nodes_.push_back(std::make_unique<PhantomDevice>(c.instanceId, c.hardwareIds, c.setupClass));
    }

    static std::vector<std::wstring> Matching(const std::vector<NodeCase>& cases)
    {
        std::vector<std::wstring> ids;
        for (const NodeCase& c : cases)
            if (c.matches)
                ids.push_back(c.instanceId);
        return Sorted(ids);
    }

    std::vector<std::unique_ptr<PhantomDevice>> nodes_;
};

const std::wstring kEntry = kCardHardwareIds[5];

TEST_F(DeviceRemovalTest, EveryNodeOfTheCardModelAndNothingElseReachesTheRemoval)
{
    const std::vector<NodeCase> cases = NodesAround(kEntry);
    MakeNodes(cases);
    // The pass must go on past the node without hardware IDs to reach this one.
    ASSERT_LT(WalkPosition(L"USB\\KITANONYMOUS\\1"), WalkPosition(L"USB\\KITSECOND\\1"));
    RecordingClassInstaller installer(RecordingClassInstaller::Record);

    RemoveDevicesByHardwareId(kEntry.c_str(), installer);

    EXPECT_EQ(Sorted(installer.removed), Matching(cases));
    EXPECT_EQ(Sorted(installer.attached), Matching(cases));
    EXPECT_TRUE(installer.badParams.empty());
}

TEST_F(DeviceRemovalTest, MatchingNodesAreGoneAfterARealRemoval)
{
    const std::vector<NodeCase> cases = NodesAround(kEntry);
    MakeNodes(cases);
    RecordingClassInstaller installer(RecordingClassInstaller::Remove);

    RemoveDevicesByHardwareId(kEntry.c_str(), installer);

    for (const NodeCase& c : cases)
        EXPECT_EQ(DeviceNodeExists(c.instanceId), !c.matches) << c.what;
}

TEST_F(DeviceRemovalTest, NothingIsRemovedWhenTheParametersCannotBeAttached)
{
    const std::vector<NodeCase> cases = NodesAround(kEntry);
    MakeNodes(cases);
    RecordingClassInstaller installer(RecordingClassInstaller::RefuseParams);

    RemoveDevicesByHardwareId(kEntry.c_str(), installer);

    EXPECT_EQ(Sorted(installer.attached), Matching(cases));
    EXPECT_TRUE(installer.removed.empty());
    for (const NodeCase& c : cases)
        EXPECT_TRUE(DeviceNodeExists(c.instanceId)) << c.what;
}

class UninstallDevicesTest : public DeviceRemovalTest {
protected:
    void SetUp() override
    {
        DeleteSetupLog();
        WriteRegistryValue(HKEY_LOCAL_MACHINE, kFilterFlagKey, {L"NeedShift", REG_SZ, "1"});
        WriteRegistryValue(HKEY_LOCAL_MACHINE, kFilterFlagKey, {L"DriverState", REG_SZ, "1"});
    }
    void TearDown() override { DeleteSetupLog(); }

    void ExpectFlagsAfterRemoval()
    {
        EXPECT_TRUE(RegistryValueIs(HKEY_LOCAL_MACHINE, kFilterFlagKey, L"NeedShift", REG_SZ, "0"));
        EXPECT_TRUE(RegistryValueIs(HKEY_LOCAL_MACHINE, kFilterFlagKey, L"DriverState", REG_SZ, "1"));
        EXPECT_EQ(ReadSetupLog(), "");
    }

    RegistryKeySnapshot saved_{HKEY_LOCAL_MACHINE, kFilterFlagKey};
};

TEST_F(UninstallDevicesTest, RemovesEveryCardModelInTableOrderThenClearsNeedShift)
{
    // Made in reverse so that the order of the removals can only come from the table.
    std::vector<NodeCase> cases;
    for (int i = kHardwareIdCount - 1; i >= 0; --i) {
        const std::wstring entry = kCardHardwareIds[i];
        cases.push_back({"card", entry + L"\\KITCARD", {entry + L"&REV_0100", entry}, kUsbClass, true});
    }
    MakeNodes(cases);
    RecordingClassInstaller installer(RecordingClassInstaller::Remove);

    UninstallDevices(installer);

    ASSERT_EQ(installer.removed.size(), static_cast<size_t>(kHardwareIdCount));
    for (int i = 0; i < kHardwareIdCount; ++i)
        EXPECT_EQ(Upper(installer.removed[i]), Upper(std::wstring(kCardHardwareIds[i]) + L"\\KITCARD"));
    for (const NodeCase& c : cases)
        EXPECT_FALSE(DeviceNodeExists(c.instanceId));
    ExpectFlagsAfterRemoval();
}

// Each pass asks for the USB enumerator's nodes of every setup class, plugged in or not,
// with no parent window: the call exactly as the tool makes it, with its own class installer.
TEST_F(UninstallDevicesTest, EachPassAsksForEveryUsbNodeOfEveryClassPluggedInOrNot)
{
    DeviceSetRequests sets;
    ASSERT_TRUE(sets.Ready());

    UninstallDevices();

    ASSERT_EQ(sets.seen.size(), static_cast<size_t>(kHardwareIdCount)) << "one device set per pass";
    for (size_t i = 0; i < sets.seen.size(); ++i) {
        const DeviceSetRequests::Request& asked = sets.seen[i];
        EXPECT_EQ(asked.setupClass, nullptr) << "pass " << i << ": no setup class named";
        EXPECT_EQ(asked.enumerator, L"USB") << "pass " << i;
        EXPECT_EQ(asked.parent, nullptr) << "pass " << i << ": no parent window";
        EXPECT_EQ(asked.flags, static_cast<DWORD>(DIGCF_ALLCLASSES))
            << "pass " << i << ": every class, plugged in or not (DIGCF_PRESENT would leave unplugged cards)";
    }
    ExpectFlagsAfterRemoval();
}

// A card used once and unplugged since has only the nodes the system remembers: they go too.
TEST_F(UninstallDevicesTest, CardThatIsNotPluggedInIsRemovedToo)
{
    const std::wstring plugged = kCardHardwareIds[3];
    const std::vector<NodeCase> cases = {
        {"unplugged card's USB device", kEntry + L"\\KITGONE", {kEntry + L"&REV_0100", kEntry}, kUsbClass, true},
        {"unplugged card's function", kEntry + L"&MI_00\\KITGONE", {kEntry + L"&MI_00"}, kModemClass, true},
        {"plugged card", plugged + L"\\KITHERE", {plugged + L"&REV_0100", plugged}, kUsbClass, true},
    };
    MakeNodes(cases);
    DeviceSetRequests sets({cases[0].instanceId, cases[1].instanceId});
    ASSERT_TRUE(sets.Ready());
    RecordingClassInstaller installer(RecordingClassInstaller::Record);

    UninstallDevices(installer);

    EXPECT_EQ(Sorted(installer.removed), Matching(cases));
    ExpectFlagsAfterRemoval();
}

TEST_F(UninstallDevicesTest, WithoutAnyCardNothingIsRemovedAndNeedShiftIsCleared)
{
    RecordingClassInstaller installer(RecordingClassInstaller::Record);

    UninstallDevices(installer);

    EXPECT_TRUE(installer.attached.empty());
    ExpectFlagsAfterRemoval();
}

}  // namespace
