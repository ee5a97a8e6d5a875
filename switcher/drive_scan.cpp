#include "quelmo_dlg.h"

#include "handles.h"
#include "switch_log.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The card's virtual CD-ROM as its SCSI identity reads: mind the one trailing blank of the
// vendor and the seven of the product.
constexpr std::string_view kCardVendor = "Android ";
constexpr std::string_view kCardProduct = "MS CDROM       ";
constexpr BYTE kCdRomDeviceType = 5;

constexpr size_t kDescriptorBytes = 551;
constexpr int kDriveBits = 32;

struct DescriptorBuffer {
    alignas(STORAGE_DEVICE_DESCRIPTOR) unsigned char bytes[kDescriptorBytes];

    STORAGE_DEVICE_DESCRIPTOR* Header() { return reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(bytes); }
};

struct DescriptorText {
    const char* text;  // null when the text does not end inside the buffer
};

// The zero-terminated text at offset, "(NULL)" for offset 0. A text that starts or runs
// past the end of the buffer (the system cuts a longer descriptor short) is not read.
DescriptorText TextAt(const DescriptorBuffer& buffer, DWORD offset)
{
    if (offset == 0)
        return {"(NULL)"};
    if (offset >= kDescriptorBytes)
        return {nullptr};
    const char* text = reinterpret_cast<const char*>(buffer.bytes + offset);
    if (!memchr(text, '\0', kDescriptorBytes - offset))
        return {nullptr};
    return {text};
}

bool Is(DescriptorText text, std::string_view target)
{
    return text.text && text.text == target;
}

// IOCTL_STORAGE_QUERY_PROPERTY for the standard device descriptor; the output size is the
// descriptor's Size field.
bool QueryStorageDescriptor(HANDLE device, STORAGE_DEVICE_DESCRIPTOR* descriptor)
{
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    DWORD returned = 0;
    return DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor,
                           descriptor->Size, &returned, nullptr) != FALSE;
}

}  // namespace

bool CQuelmoDlg::GetDiskName(char* diskName)
{
    bool found = false;
    const DWORD drives = GetLogicalDrives();
    for (int n = 0; n < kDriveBits; ++n) {
        if (!(drives & (DWORD{1} << n)))
            continue;
        const char drive = static_cast<char>('A' + n);
        char devicePath[kDevicePathBytes] = {};
        snprintf(devicePath, sizeof devicePath, "\\\\?\\%c:", drive);
        WriteSwitchLog("the loctical disk is %s\n", devicePath);

        UniqueHandle device(CreateFileA(devicePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
        if (!device)
            continue;
        DescriptorBuffer buffer = {};
        buffer.Header()->Size = kDescriptorBytes;
        if (!QueryStorageDescriptor(device.Get(), buffer.Header()))
            continue;

        const DescriptorText vendor = TextAt(buffer, buffer.Header()->VendorIdOffset);
        const DescriptorText product = TextAt(buffer, buffer.Header()->ProductIdOffset);
        if (!Is(vendor, kCardVendor) || !Is(product, kCardProduct))
            continue;

        found = true;
        WriteSwitchLog("find the tagvid is,the tagpid is %s,%s\n", vendor.text, product.text);
        if (diskName)
            memcpy(diskName, devicePath, sizeof devicePath);
        m_cDrive = drive;
        if (buffer.Header()->DeviceType == kCdRomDeviceType) {
            WriteSwitchLog("find the mass stroage\n");
            return true;
        }
    }
    return found;
}
