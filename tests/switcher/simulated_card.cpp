#include "simulated_card.h"

#include "clock.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kHeaderBytes = sizeof(STORAGE_DEVICE_DESCRIPTOR);

void PutDword(std::string& bytes, size_t offset, DWORD value)
{
    memcpy(&bytes[offset], &value, sizeof value);
}

}  // namespace

std::string RawDescriptor(BYTE deviceType, DWORD vendorOffset, DWORD productOffset, size_t length,
                          char fill)
{
    std::string bytes(std::max(length, kHeaderBytes), fill);
    std::fill(bytes.begin(), bytes.begin() + kHeaderBytes, '\0');
    PutDword(bytes, 0, sizeof(STORAGE_DEVICE_DESCRIPTOR));  // Version
    PutDword(bytes, 4, static_cast<DWORD>(bytes.size()));   // Size
    bytes[8] = static_cast<char>(deviceType);
    bytes[10] = 1;  // RemovableMedia
    PutDword(bytes, 12, vendorOffset);
    PutDword(bytes, 16, productOffset);
    PutDword(bytes, 24, 0);  // SerialNumberOffset
    return bytes;
}

void PlaceText(std::string& descriptor, size_t offset, const std::string& text)
{
    if (descriptor.size() < offset + text.size())
        descriptor.resize(offset + text.size(), '\0');
    descriptor.replace(offset, text.size(), text);
    PutDword(descriptor, 4, static_cast<DWORD>(descriptor.size()));
}

std::string Descriptor(BYTE deviceType, const char* vendor, const char* product)
{
    std::string bytes = RawDescriptor(deviceType, 0, 0, kHeaderBytes);
    for (auto [text, field] : {std::pair{vendor, size_t{12}}, std::pair{product, size_t{16}}}) {
        if (!text)
            continue;
        PutDword(bytes, field, static_cast<DWORD>(bytes.size()));
        PlaceText(bytes, bytes.size(), std::string(text) + '\0');
    }
    return bytes;
}

std::string CardCdRom()
{
    return Descriptor(5, "Android ", "MS CDROM       ");
}

std::string SimulatedCard::QueriedDrives() const
{
    std::string drives;
    for (const Query& query : queries_)
        drives += query.drive;
    return drives;
}

bool SimulatedCard::QueryStorageDescriptor(char drive, HANDLE device, STORAGE_DEVICE_DESCRIPTOR* descriptor)
{
    queries_.push_back({drive, device, descriptor->Size, NowMs()});
    if (std::find(failing_.begin(), failing_.end(), drive) != failing_.end())
        return false;
    const auto found = descriptors_.find(drive);
    if (found == descriptors_.end())
        return SystemCardAccess().QueryStorageDescriptor(drive, device, descriptor);
    // As the system does: a descriptor longer than the buffer arrives cut short.
    memcpy(descriptor, found->second.data(), std::min<size_t>(found->second.size(), descriptor->Size));
    return true;
}

MCIERROR SimulatedCard::SendMciCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    MciCall call = {device, message, flags, parameters != 0, 0, 0, {}, false, NowMs()};
    if (message != MCI_OPEN || parameters == 0) {
        mciCalls_.push_back(call);
        return 0;
    }
    auto* open = reinterpret_cast<MCI_OPEN_PARMSA*>(parameters);
    call.callback = open->dwCallback;
    call.deviceType = reinterpret_cast<UINT_PTR>(open->lpstrDeviceType);
    call.element = open->lpstrElementName ? open->lpstrElementName : "";
    call.hasAlias = open->lpstrAlias != nullptr;
    mciCalls_.push_back(call);
    if (openResult_ == 0)
        open->wDeviceID = kDeviceId;
    return openResult_;
}
