#pragma once

#include "card_access.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// Descriptor bytes as a device returns them: the header with the given type and offsets, the
// Size field set to the whole length, and `length` bytes in all, filled with `fill` after the
// header.
std::string RawDescriptor(BYTE deviceType, DWORD vendorOffset, DWORD productOffset, size_t length,
                          char fill = 'x');
// Puts text (without terminator) into descriptor bytes at offset, growing them if needed.
void PlaceText(std::string& descriptor, size_t offset, const std::string& text);
// A well-formed descriptor: header, then the vendor and product texts, each zero-terminated;
// a null text gives offset 0.
std::string Descriptor(BYTE deviceType, const char* vendor, const char* product);
// The card's virtual CD-ROM as it identifies itself.
std::string CardCdRom();

// The card and other storage devices as the switcher's seam sees them. Drives without a
// descriptor of their own answer as the system answers; the MCI device answers the open with
// the given result.
class SimulatedCard final : public CardAccess {
public:
    struct Query {
        char drive;
        HANDLE device;
        DWORD size;  // the descriptor's Size field when the query arrived
        ULONGLONG tick;  // NowMs when the query arrived
    };
    struct MciCall {
        MCIDEVICEID device;
        UINT message;
        DWORD_PTR flags;
        bool hasParameters;
        // Of an MCI_OPEN's parameters:
        DWORD_PTR callback;
        UINT_PTR deviceType;
        std::string element;
        bool hasAlias;
        ULONGLONG tick;  // NowMs when the command arrived
    };

    static constexpr MCIDEVICEID kDeviceId = 42;
    static constexpr MCIERROR kCannotOpen = 296;

    void SetDescriptor(char drive, const std::string& bytes) { descriptors_[drive] = bytes; }
    void FailQuery(char drive) { failing_.push_back(drive); }
    void SetOpenResult(MCIERROR result) { openResult_ = result; }

    const std::vector<Query>& Queries() const { return queries_; }
    std::string QueriedDrives() const;
    const std::vector<MciCall>& MciCalls() const { return mciCalls_; }

    bool QueryStorageDescriptor(char drive, HANDLE device, STORAGE_DEVICE_DESCRIPTOR* descriptor) override;
    MCIERROR SendMciCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) override;

private:
    std::map<char, std::string> descriptors_;
    std::vector<char> failing_;
    MCIERROR openResult_ = 0;
    std::vector<Query> queries_;
    std::vector<MciCall> mciCalls_;
};
