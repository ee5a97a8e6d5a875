/*
 * Collects what the system holds about the card's USB nodes: their IDs, service, filters, registry
 * values and interfaces. CardNodes picks the nodes by the start of their instance ID and fills
 * each from its properties, its driver key and its device key, in that order, because the device
 * key supplies the filters only if the properties gave none. The interfaces follow in one pass for
 * each interface class, matched by instance ID to the nodes already gathered. What cannot be read
 * is left empty instead of being reported. ReadFlag keeps a value's type and raw bytes, and
 * DescribeFlag spells them out.
 */
#include "card_nodes.h"

#include "setup_handles.h"

#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstdio>
#include <cwchar>

namespace {

// The interfaces that the sample's function drivers enable: a modem's and a serial port's.
const GUID kModemInterface = {0x2c7089aa, 0x2e0e, 0x11d1, {0xb1, 0x14, 0x00, 0xc0, 0x4f, 0xc2, 0xaa, 0xe4}};
const GUID kPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

std::wstring InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    wchar_t id[MAX_DEVICE_ID_LEN] = {};
    // The empty ID returned on failure does not match a nonempty device ID, so CardNodes passes
    // over such a node.
    if (!SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN, nullptr))
        return {};
    return id;
}

// Stops at an empty string or at the end of the count. For "one\0two\0\0" (9 characters) the items
// start at 0 and 4, and the zero at 8 ends the list.
std::vector<std::wstring> SplitMulti(const wchar_t* text, size_t chars)
{
    std::vector<std::wstring> items;
    for (size_t at = 0; at < chars && text[at];) {
        const std::wstring item(text + at);
        items.push_back(item);
        at += item.size() + 1;
    }
    return items;
}

std::vector<std::wstring> MultiProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property)
{
    wchar_t value[2048] = {};
    DWORD bytes = 0;
    // The two characters held back from the call stay zero, so the list ends even if the stored
    // property lacks its terminators. A property that does not fit counts as absent.
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, reinterpret_cast<BYTE*>(value),
                                           sizeof value - 2 * sizeof(wchar_t), &bytes))
        return {};
    return SplitMulti(value, bytes / sizeof(wchar_t));
}

std::wstring TextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property)
{
    // A plain string reads as a list of one: "modem" with its terminator is 6 characters, and the
    // count ends the list after the first item.
    const std::vector<std::wstring> values = MultiProperty(set, device, property);
    return values.empty() ? std::wstring() : values.front();
}

bool ReadValue(HKEY key, const wchar_t* name, DWORD& type, std::string& bytes)
{
    BYTE data[1024];
    DWORD size = sizeof data;
    // A value of more than 1024 bytes fails here just as a missing one does, and `bytes` then
    // keeps its old content.
    if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return false;
    bytes.assign(reinterpret_cast<const char*>(data), size);
    return true;
}

std::wstring TextValue(HKEY key, const wchar_t* name)
{
    DWORD type = REG_NONE;
    std::string bytes;
    if (!ReadValue(key, name, type, bytes) || type != REG_SZ)
        return {};
    // The registry may hold a string with or without its terminator, so the length comes from the
    // byte count and the text is cut at the first zero, if there is one.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

// The node's driver key (DIREG_DRV) or device key (DIREG_DEV); an empty key when it has none.
RegKey OpenNodeKey(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD which)
{
    // SetupAPI reports failure as INVALID_HANDLE_VALUE, not null; it is turned into null so that
    // the callers' test for an empty key catches it.
    const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, which, KEY_READ);
    return RegKey(key == INVALID_HANDLE_VALUE ? nullptr : key);
}

void ReadDriverKey(HDEVINFO set, SP_DEVINFO_DATA& device, CardNode& node)
{
    const RegKey key = OpenNodeKey(set, device, DIREG_DRV);
    if (!key)
        return;
    node.infPath = TextValue(key.Get(), L"InfPath");
    node.infSection = TextValue(key.Get(), L"InfSection");
}

void ReadDeviceKey(HDEVINFO set, SP_DEVINFO_DATA& device, CardNode& node)
{
    const RegKey key = OpenNodeKey(set, device, DIREG_DEV);
    if (!key)
        return;
    DWORD type = REG_NONE;
    std::string bytes;
    // Wine puts an INF's hardware registry lines into this key, so filters that the node's
    // property does not show are looked for here.
    if (node.upperFilters.empty() && ReadValue(key.Get(), L"UpperFilters", type, bytes) && type == REG_MULTI_SZ)
        node.upperFilters = SplitMulti(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    // The size is checked as well as the type, because a REG_DWORD value can be stored with
    // another length.
    if (ReadValue(key.Get(), L"FlagReads", type, bytes) && type == REG_DWORD && bytes.size() == sizeof(DWORD))
        node.flagReads = *reinterpret_cast<const DWORD*>(bytes.data());
    node.needShift = ReadFlag(key.Get(), L"NeedShift");
    node.driverState = ReadFlag(key.Get(), L"DriverState");
}

// The enabled interfaces of one class, by the instance ID of the node they belong to.
void ReadInterfaces(const GUID& interfaceClass, std::vector<CardNode>& nodes)
{
    DevInfoList set(SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT));
    if (!set)
        return;
    SP_DEVICE_INTERFACE_DATA entry = {};
    entry.cbSize = sizeof entry;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &interfaceClass, index, &entry); ++index) {
        union {
            SP_DEVICE_INTERFACE_DETAIL_DATA_W detail;
            BYTE bytes[sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) + MAX_PATH * sizeof(wchar_t)];
        } path = {};
        // SetupAPI wants the size of the fixed structure here, while the call below gets the size
        // of the whole union, which has the room for the path.
        path.detail.cbSize = sizeof path.detail;
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof device;
        // The same call fills in the node that the interface belongs to; an interface whose path
        // does not fit is skipped.
        if (!SetupDiGetDeviceInterfaceDetailW(set.Get(), &entry, &path.detail, sizeof path, nullptr, &device))
            continue;
        const std::wstring id = InstanceId(set.Get(), device);
        for (CardNode& node : nodes) {
            if (_wcsicmp(node.instanceId.c_str(), id.c_str()) != 0)
                continue;
            node.interfaces.push_back(path.detail.DevicePath);
            // This really opens the device, so gathering the nodes sends opens and closes to their
            // drivers. The handle is closed at the end of each pass, and one interface that opens
            // is enough to set `opens`.
            const UniqueHandle opened(CreateFileW(path.detail.DevicePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
            node.opens = node.opens || static_cast<bool>(opened);
        }
    }
}

}  // namespace

std::wstring CardDeviceId(const KitCardModem& modem)
{
    wchar_t id[32];
    // Upper case and padded to four digits: vendor 0x1a and product 0x2b3 give
    // "USB\VID_001A&PID_02B3".
    swprintf(id, 32, L"USB\\VID_%04X&PID_%04X", modem.vendor, modem.product);
    return id;
}

std::vector<CardNode> CardNodes(const std::wstring& deviceId)
{
    std::vector<CardNode> nodes;
    // Without DIGCF_PRESENT the set also holds nodes whose device is gone. ReadInterfaces asks for
    // present ones only, so such a node comes back with no interfaces.
    DevInfoList set(SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES));
    if (!set)
        return nodes;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set.Get(), index, &device); ++index) {
        CardNode node;
        node.instanceId = InstanceId(set.Get(), device);
        // Only the start is compared, so the device's own node matches and so do its functions,
        // whose IDs go on with "&MI_00" and the like.
        if (_wcsnicmp(node.instanceId.c_str(), deviceId.c_str(), deviceId.size()) != 0)
            continue;
        node.hardwareIds = MultiProperty(set.Get(), device, SPDRP_HARDWAREID);
        node.compatibleIds = MultiProperty(set.Get(), device, SPDRP_COMPATIBLEIDS);
        node.service = TextProperty(set.Get(), device, SPDRP_SERVICE);
        node.upperFilters = MultiProperty(set.Get(), device, SPDRP_UPPERFILTERS);
        ReadDriverKey(set.Get(), device, node);
        ReadDeviceKey(set.Get(), device, node);
        nodes.push_back(node);
    }
    ReadInterfaces(kModemInterface, nodes);
    ReadInterfaces(kPortInterface, nodes);
    return nodes;
}

FlagReading ReadFlag(HKEY key, const wchar_t* name)
{
    FlagReading flag;
    flag.read = ReadValue(key, name, flag.type, flag.bytes);
    return flag;
}

// The string "1" stored with its terminator comes out as: REG_SZ, the text "1\x00\x00\x00", 4
// bytes 0x31 0x00 0x00 0x00. A value that exists but is empty gives "0 bytes", which keeps it
// apart from "nothing".
std::string DescribeFlag(const FlagReading& flag)
{
    if (!flag.read)
        return "nothing";
    std::string text = flag.type == REG_SZ ? "REG_SZ" : flag.type == REG_DWORD ? "REG_DWORD" : "type " + std::to_string(flag.type);
    std::string chars;
    std::string bytes;
    char hex[8];
    // Unsigned, since a signed byte from 0x80 up would be widened to a negative number and print
    // as more than two digits.
    for (unsigned char c : flag.bytes) {
        // Quotes and backslashes are written as hex too, so that a \x in the text always stands
        // for an escaped byte.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            chars += static_cast<char>(c);
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            chars += hex;
        }
        snprintf(hex, sizeof hex, " 0x%02x", c);
        bytes += hex;
    }
    text += ", the text \"" + chars + "\", ";
    text += flag.bytes.size() == 1 ? "one byte" : std::to_string(flag.bytes.size()) + " bytes";
    return text + bytes;
}

std::string Utf8(const std::wstring& text)
{
    // A UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair four for its two
    // units; the extra one is for the terminator.
    std::string out(text.size() * 3 + 1, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()),
                                         nullptr, nullptr);
    // The size counts the terminator, which is dropped here; a failed conversion returns 0 and
    // gives an empty string.
    out.resize(size > 0 ? size - 1 : 0);
    return out;
}
