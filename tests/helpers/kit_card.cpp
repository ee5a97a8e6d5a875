// The walkthrough's card and its view of the machine. It plugs the card in as a PC meets it:
// its storage mode, the virtual CD-ROM of the simulated card's driver with the card's identity
// and the mount manager's record of it, whose eject brings the first card model of the
// hardware-ID table back as a modem on the card's bus, where the system makes its nodes and
// installs their drivers. It asks the drive as any program does, prints what the drive was
// asked, from the driver's own record, and the state that the kit changes: the filter flags,
// the drives and the card's nodes with their drivers.
//
//   kit_card storage X:   the card's CD-ROM under X:, with its record; the driver forgets what
//                         was asked before
//   kit_card ask X:       what the drive under X: answers to the storage query, asked from this
//                         process, and its record read back from the registry; the driver then
//                         forgets these requests
//   kit_card record       what the card's drive was asked since, in order
//   kit_card unplug       the card is pulled out
//   kit_card state        once the system has dealt with the card: the flags, the drives and
//                         every node of a card model, with its driver, whether it started and
//                         what the filter read there; with --without-nodes the flags and the
//                         drives alone, at once
#include "card_control.h"
#include "card_nodes.h"
#include "hardware_id_table.h"
#include "storage_identity.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The card's revision in its modem mode (bcdDevice), as its hardware IDs carry it.
constexpr unsigned short kCardRevision = 0x0100;

// The first card model of the hardware-ID table (USB\VID_vvvv&PID_pppp).
KitCardModem FirstModel()
{
    KitCardModem modem = {};
    modem.vendor = static_cast<unsigned short>(wcstoul(kCardHardwareIds[0] + 8, nullptr, 16));
    modem.product = static_cast<unsigned short>(wcstoul(kCardHardwareIds[0] + 17, nullptr, 16));
    modem.revision = kCardRevision;
    return modem;
}

void PrintFlags()
{
    RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\RudFlag", 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
        printf("flag key HKLM\\SOFTWARE\\RudFlag: (none)\n");
        return;
    }
    // As a reader would say it: REG_SZ, the text "1", one byte 0x31. The flags hold one
    // character without its terminating NUL, so the bytes are shown as well.
    for (const wchar_t* name : {L"NeedShift", L"DriverState"}) {
        const FlagReading flag = ReadFlag(key.Get(), name);
        printf("flag %s: %s\n", Utf8(name).c_str(), flag.read ? DescribeFlag(flag).c_str() : "(none)");
    }
}

// Only the letters: opening a drive would land in the card's record.
void PrintDrives()
{
    std::string drives;
    const DWORD mask = GetLogicalDrives();
    for (int n = 0; n < 26; ++n)
        if (mask & (DWORD{1} << n))
            drives += std::string(drives.empty() ? "" : " ") + static_cast<char>('A' + n) + ":";
    printf("drives: %s\n", drives.c_str());
}

std::string Joined(const std::vector<std::wstring>& items)
{
    std::string text;
    for (const std::wstring& item : items)
        text += (text.empty() ? "" : " ") + Utf8(item);
    return text;
}

std::string Times(DWORD count)
{
    return count == 1 ? "once" : std::to_string(count) + " times";
}

// The INF store, where a node's driver key names its INF.
std::string InfStore()
{
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\inf\\";
}

void PrintNode(const CardNode& node)
{
    printf("node %s\n", Utf8(node.instanceId).c_str());
    if (node.infPath.empty()) {
        printf("  driver: none\n");
    } else {
        const std::string filters = node.upperFilters.empty() ? "" : ", upper filters " + Joined(node.upperFilters);
        printf("  driver: %s%s [%s], service %s%s\n", InfStore().c_str(), Utf8(node.infPath).c_str(),
               Utf8(node.infSection).c_str(), node.service.empty() ? "(none)" : Utf8(node.service).c_str(),
               filters.c_str());
    }
    // Wine keeps no state of a node that a program could ask; a started function driver
    // enables its interface, and the filter counts its starts.
    printf("  started: %s\n", node.opens               ? "yes, its interface opens"
                              : !node.interfaces.empty() ? "its interface is enabled but does not open"
                              : node.flagReads          ? "no interface, the filter has read the flags"
                                                        : "no");
    if (node.flagReads)
        printf("  the filter read (%s here): NeedShift %s; DriverState %s\n", Times(node.flagReads).c_str(),
               DescribeFlag(node.needShift).c_str(), DescribeFlag(node.driverState).c_str());
}

void PrintNodes()
{
    int count = 0;
    for (const wchar_t* model : kCardHardwareIds) {
        for (const CardNode& node : CardNodes(model)) {
            PrintNode(node);
            ++count;
        }
    }
    if (count == 0)
        printf("card nodes: (none)\n");
}

bool IsDriveArgument(const char* text)
{
    return text[0] >= 'D' && text[0] <= 'Y' && text[1] == ':' && text[2] == 0;
}

constexpr char kMountedDevicesKey[] = "SYSTEM\\MountedDevices";

std::string MountRecordName(char drive)
{
    return std::string("\\DosDevices\\") + drive + ":";
}

// The mount manager's record of the letter, read back as any reader of the registry sees it.
void PrintMountRecord(char drive)
{
    const std::string name = MountRecordName(drive);
    printf("record %s in HKLM\\SYSTEM\\MountedDevices: ", name.c_str());
    RegKey key;
    BYTE data[1024] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMountedDevicesKey, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS ||
        RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, data, &size) != ERROR_SUCCESS) {
        printf("(none)\n");
        return;
    }
    std::wstring text;
    for (DWORD i = 0; i + 1 < size; i += 2)
        text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    const bool terminated = !text.empty() && text.back() == L'\0';
    if (terminated)
        text.pop_back();
    const std::string typeName = type == REG_BINARY ? "REG_BINARY" : "type " + std::to_string(type);
    printf("%s, %lu bytes, UTF-16LE text %s:\n  %s\n", typeName.c_str(), static_cast<unsigned long>(size),
           terminated ? "with a terminating zero" : "without a terminating zero, as Windows writes it",
           Utf8(text).c_str());
}

// A text of a storage descriptor, found through its offset field as the switcher finds it.
std::string DescriptorText(const std::string& descriptor, size_t offsetField)
{
    DWORD offset = 0;
    memcpy(&offset, descriptor.data() + offsetField, sizeof offset);
    if (!offset)
        return "(none)";
    if (offset >= descriptor.size())
        return "(beyond the answer)";
    return std::string(descriptor.c_str() + offset, strnlen(descriptor.c_str() + offset, descriptor.size() - offset));
}

int PlugStorage(char drive)
{
    const CardControl card;
    const KitCardModem modem = FirstModel();
    if (!card.IsOpen() || !card.Plug(drive, CardCdRom(), false, modem)) {
        printf("the simulated card could not show its CD-ROM under %c: (error %lu); is its driver loaded?\n", drive,
               GetLastError());
        return 1;
    }
    // The mount manager's name of a CD-ROM on the USB storage stack, which the switcher looks for.
    const std::string record = StoredName(kCardStorageName, false);
    RegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMountedDevicesKey, 0, KEY_SET_VALUE, key.Receive()) != ERROR_SUCCESS ||
        RegSetValueExA(key.Get(), MountRecordName(drive).c_str(), 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(record.data()), static_cast<DWORD>(record.size())) != ERROR_SUCCESS) {
        printf("cannot write the record %s in HKLM\\SYSTEM\\MountedDevices\n", MountRecordName(drive).c_str());
        return 1;
    }
    if (!card.ClearRecord()) {
        printf("the simulated card kept its record (error %lu)\n", GetLastError());
        return 1;
    }
    printf("the card's CD-ROM is in drive %c:; after its eject the card comes back as %s (revision %04X)\n", drive,
           Utf8(CardDeviceId(modem)).c_str(), modem.revision);
    return 0;
}

// The drive's answer to the storage query, asked as any program asks it.
bool QueryDrive(char drive, std::string& answer)
{
    const std::string path = std::string("\\\\.\\") + drive + ":";
    const UniqueHandle volume(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    answer.assign(KIT_CARD_ANSWER_BYTES, '\0');
    DWORD returned = 0;
    if (!volume || !DeviceIoControl(volume.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer.data(),
                                    static_cast<DWORD>(answer.size()), &returned, nullptr))
        return false;
    answer.resize(returned);
    return true;
}

// What any program on the PC gets from the drive: this process did not plug it in.
int AskDrive(char drive)
{
    std::string answer;
    if (!QueryDrive(drive, answer)) {
        printf("drive %c: does not answer the storage query (error %lu)\n", drive, GetLastError());
        return 1;
    }
    if (answer.size() < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        printf("drive %c: answers the storage query with %lu bytes, less than a descriptor\n", drive,
               static_cast<unsigned long>(answer.size()));
        return 1;
    }
    printf("drive %c: answers the storage query with device type %d%s, vendor \"%s\", product \"%s\"\n", drive,
           static_cast<unsigned char>(answer[8]), answer[8] == 5 ? " (CD-ROM)" : "", DescriptorText(answer, 12).c_str(),
           DescriptorText(answer, 16).c_str());
    PrintMountRecord(drive);
    // What follows in the card's record is what others ask.
    const CardControl card;
    if (!card.IsOpen() || !card.ClearRecord()) {
        printf("the simulated card kept its record (error %lu)\n", GetLastError());
        return 1;
    }
    return 0;
}

int PrintRecord()
{
    const CardControl card;
    std::vector<KitCardEvent> events;
    unsigned long lost = 0;
    if (!card.IsOpen() || !card.ReadRecord(events, lost)) {
        printf("cannot read the simulated card's record (error %lu)\n", GetLastError());
        return 1;
    }
    // Each drive request's time from the first, on the performance counter that the driver
    // reads; what the system asked of the card's nodes meanwhile is left out.
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    long long first = 0;
    int shown = 0;
    for (const KitCardEvent& event : events) {
        if (!event.letter)
            continue;
        if (!shown++)
            first = event.time;
        printf("%6.3f s  %s\n", static_cast<double>(event.time - first) / frequency.QuadPart, RequestLine(event).c_str());
    }
    if (!shown)
        printf("(nothing)\n");
    if (lost)
        printf("and %lu requests more than the driver keeps\n", lost);
    return 0;
}

int Unplug()
{
    const CardControl card;
    if (!card.IsOpen() || !card.ShowModem({}) || !card.Settle()) {
        printf("the simulated card could not be pulled out (error %lu); is its driver loaded as a bus?\n",
               GetLastError());
        return 1;
    }
    return 0;
}

int PrintState(bool withNodes)
{
    const CardControl card;
    if (withNodes && (!card.IsOpen() || !card.Settle())) {
        printf("the system did not settle the card's nodes (error %lu); is the card's driver loaded as a bus?\n",
               GetLastError());
        return 1;
    }
    PrintFlags();
    PrintDrives();
    if (withNodes)
        PrintNodes();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "storage" && argc == 3 && IsDriveArgument(argv[2]))
        return PlugStorage(argv[2][0]);
    if (command == "ask" && argc == 3 && IsDriveArgument(argv[2]))
        return AskDrive(argv[2][0]);
    if (command == "record")
        return PrintRecord();
    if (command == "unplug")
        return Unplug();
    if (command == "state" && argc == 2)
        return PrintState(true);
    if (command == "state" && argc == 3 && std::string(argv[2]) == "--without-nodes")
        return PrintState(false);
    printf("usage: kit_card storage X: | ask X: | record | unplug | state [--without-nodes]\n");
    return 2;
}
