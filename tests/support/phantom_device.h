#pragma once

#include <string>
#include <vector>

// A device node made for a test in the prefix's device tree, with a chosen instance ID and
// hardware IDs, removed again when the object goes (unless something removed it first).
class PhantomDevice {
public:
    PhantomDevice(const std::wstring& instanceId, const std::vector<std::wstring>& hardwareIds);
    ~PhantomDevice();
    PhantomDevice(const PhantomDevice&) = delete;
    PhantomDevice& operator=(const PhantomDevice&) = delete;

    const std::wstring& InstanceId() const { return instanceId_; }

    // Whether the node is still in the device tree.
    bool Exists() const;
    // A string property (SPDRP_*) as the device tree holds it now; empty when it has none.
    std::wstring Property(unsigned long property) const;
    // A string value of the node's driver key (InfPath, InfSection, MatchingDeviceId, ...);
    // empty when no driver is installed or the value is missing.
    std::wstring DriverValue(const std::wstring& name) const;

private:
    std::wstring instanceId_;
};

// Removes every node whose instance ID begins with the prefix (left over from a crashed run).
void RemovePhantomDevices(const std::wstring& instanceIdPrefix);
