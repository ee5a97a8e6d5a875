#include "simulated_card.h"

#include "card_protocol.h"
#include "clock.h"
#include "extra_drives.h"

#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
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

std::string PlainDisk()
{
    return Descriptor(0, "Generic ", "Flash Disk");
}

std::vector<std::string> ScanTrace(char drive)
{
    const std::string d(1, drive);
    return {d + ": open", d + ": query 12 -> 551 bytes, property 0, type 0", d + ": close"};
}

SimulatedCard::SimulatedCard()
    : control_(CreateFileA(KIT_CARD_CONTROL_PATH, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr))
{
    if (control_ == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "the simulated card's driver is not loaded (error " << GetLastError()
                      << "); tests/simulated_card/install-card.sh loads it";
        return;
    }
    Send(KIT_CARD_CLEAR_RECORD, nullptr, 0, nullptr, 0);
}

SimulatedCard::~SimulatedCard()
{
    if (control_ == INVALID_HANDLE_VALUE)
        return;
    const KitCardUnplug all = {};
    Send(KIT_CARD_UNPLUG, &all, sizeof all, nullptr, 0);
    CloseHandle(control_);
}

bool SimulatedCard::Send(DWORD code, const void* input, DWORD inputBytes, void* output, DWORD outputBytes) const
{
    DWORD returned = 0;
    if (DeviceIoControl(control_, code, const_cast<void*>(input), inputBytes, output, outputBytes, &returned,
                        nullptr))
        return true;
    ADD_FAILURE() << "the simulated card refused control code " << code << ", error " << GetLastError();
    return false;
}

void SimulatedCard::PlugIn(char drive, const std::string& answer, bool failQuery)
{
    if (PresentDrives().find(drive) != std::string::npos) {
        ADD_FAILURE() << "drive " << drive << ": exists already";
        return;
    }
    auto plug = std::make_unique<KitCardPlug>();
    *plug = {};
    plug->letter = static_cast<unsigned short>(drive);
    plug->failQuery = failQuery;
    if (answer.size() > sizeof plug->answer) {
        ADD_FAILURE() << "an answer of " << answer.size() << " bytes is more than the card holds";
        return;
    }
    plug->length = static_cast<unsigned long>(answer.size());
    memcpy(plug->answer, answer.data(), answer.size());
    Send(KIT_CARD_PLUG, plug.get(), sizeof *plug, nullptr, 0);
}

void SimulatedCard::Plug(char drive, const std::string& answer)
{
    PlugIn(drive, answer, false);
}

void SimulatedCard::PlugFailing(char drive)
{
    PlugIn(drive, {}, true);
}

void SimulatedCard::Unplug(char drive)
{
    const KitCardUnplug one = {static_cast<unsigned short>(drive)};
    Send(KIT_CARD_UNPLUG, &one, sizeof one, nullptr, 0);
}

std::vector<SimulatedCard::Request> SimulatedCard::Requests() const
{
    auto record = std::make_unique<KitCardRecord>();
    if (!Send(KIT_CARD_READ_RECORD, nullptr, 0, record.get(), sizeof *record))
        return {};
    if (record->lost)
        ADD_FAILURE() << "the simulated card lost " << record->lost << " requests";
    std::vector<Request> requests;
    for (unsigned long i = 0; i < record->count; ++i) {
        const KitCardEvent& event = record->events[i];
        requests.push_back({static_cast<char>(event.letter), static_cast<Kind>(event.kind), event.code,
                            event.inputBytes, event.outputBytes, event.propertyId, event.queryType,
                            CounterMs(event.time)});
    }
    return requests;
}

std::vector<std::string> SimulatedCard::Trace() const
{
    std::vector<std::string> lines;
    for (const Request& request : Requests()) {
        std::string line = std::string(1, request.drive) + ": ";
        if (request.kind == Kind::Open)
            line += "open";
        else if (request.kind == Kind::Close)
            line += "close";
        else if (request.code == IOCTL_STORAGE_EJECT_MEDIA)
            line += "eject";
        else if (request.code == IOCTL_STORAGE_QUERY_PROPERTY)
            line += "query " + std::to_string(request.inputBytes) + " -> " + std::to_string(request.outputBytes) +
                    " bytes, property " + std::to_string(request.propertyId) + ", type " +
                    std::to_string(request.queryType);
        else {
            char code[16];
            snprintf(code, sizeof code, "0x%lx", static_cast<unsigned long>(request.code));
            line += std::string("control ") + code;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string SimulatedCard::QueriedDrives() const
{
    std::string drives;
    for (const Request& request : Requests())
        if (request.kind == Kind::Control && request.code == IOCTL_STORAGE_QUERY_PROPERTY)
            drives += request.drive;
    return drives;
}

std::vector<SimulatedCard::Request> SimulatedCard::Ejects() const
{
    std::vector<Request> ejects;
    for (const Request& request : Requests())
        if (request.kind == Kind::Control && request.code == IOCTL_STORAGE_EJECT_MEDIA)
            ejects.push_back(request);
    return ejects;
}
