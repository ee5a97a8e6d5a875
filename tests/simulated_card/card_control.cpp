/*
 * Turns each request of a test into a single DeviceIoControl on the driver's control device, and
 * the events read back into text. The CardControl methods share the one handle that the
 * constructor opens and pass their requests through Send, so a call's result is that of its
 * control request. RequestLine is the way into the text half: it words a drive's events itself and
 * hands those of the card's nodes to NodeLine.
 */
#include "card_control.h"

#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <memory>

CardControl::CardControl()
    : control_(CreateFileA(KIT_CARD_CONTROL_PATH, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr))
{
}

bool CardControl::Send(DWORD code, const void* input, DWORD inputBytes, void* output, DWORD outputBytes) const
{
    // With no OVERLAPPED the call needs somewhere to put the byte count, though no caller asks for
    // it.
    DWORD returned = 0;
    return DeviceIoControl(control_.Get(), code, const_cast<void*>(input), inputBytes, output, outputBytes,
                           &returned, nullptr) != FALSE;
}

bool CardControl::Plug(char drive, const std::string& answer, bool failQuery, const KitCardModem& modem) const
{
    // The request is larger than a stack frame should be.
    auto plug = std::make_unique<KitCardPlug>();
    *plug = {};
    // Checked here because the copy below comes before any check in the driver; the error is set
    // by hand since no system call has failed. An answer that just fills the array is accepted.
    if (answer.size() > sizeof plug->answer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The driver takes only 'A' to 'Z', so 'k' fails where 'K' works.
    plug->letter = static_cast<unsigned short>(drive);
    plug->failQuery = failQuery;
    plug->length = static_cast<unsigned long>(answer.size());
    memcpy(plug->answer, answer.data(), answer.size());
    plug->modem = modem;
    // The whole structure goes out even for a short answer, since the driver refuses an input
    // smaller than it.
    return Send(KIT_CARD_PLUG, plug.get(), sizeof *plug, nullptr, 0);
}

bool CardControl::Unplug(char drive) const
{
    const KitCardUnplug unplug = {static_cast<unsigned short>(drive)};
    // Succeeds also when no drive is plugged in under the letter: the driver then finds nothing to
    // do.
    return Send(KIT_CARD_UNPLUG, &unplug, sizeof unplug, nullptr, 0);
}

bool CardControl::ShowModem(const KitCardModem& modem) const
{
    return Send(KIT_CARD_MODEM, &modem, sizeof modem, nullptr, 0);
}

bool CardControl::Settle() const
{
    return Send(KIT_CARD_SETTLE, nullptr, 0, nullptr, 0);
}

bool CardControl::ClearRecord() const
{
    return Send(KIT_CARD_CLEAR_RECORD, nullptr, 0, nullptr, 0);
}

bool CardControl::ReadRecord(std::vector<KitCardEvent>& events, unsigned long& lost) const
{
    auto record = std::make_unique<KitCardRecord>();
    if (!Send(KIT_CARD_READ_RECORD, nullptr, 0, record.get(), sizeof *record))
        return false;
    // Replaces what the caller's vector held; after a failed request both outputs are left as they
    // were.
    events.assign(record->events, record->events + record->count);
    lost = record->lost;
    return true;
}

std::string NodeName(unsigned long node)
{
    switch (node) {
    case KIT_CARD_DEVICE:
        return "device";
    case KIT_CARD_MODEM_FUNCTION:
        return "MI_00";
    case KIT_CARD_PORT_FUNCTION:
        return "MI_01";
    default:
        return "node " + std::to_string(node);
    }
}

namespace {

// The minor functions of the Plug and Play requests that the card's nodes get, as the kernel's
// headers number them; user mode has no header for them.
constexpr unsigned long kStartDevice = 0x00;
constexpr unsigned long kRemoveDevice = 0x02;
constexpr unsigned long kQueryCapabilities = 0x09;
constexpr unsigned long kQueryId = 0x13;
constexpr unsigned long kSurpriseRemoval = 0x17;

// What IRP_MN_QUERY_ID asks for, by its BUS_QUERY_ID_TYPE.
std::string IdName(unsigned long type)
{
    // Indexed by the type, so the order must stay: 1 gives "hardware IDs", while 6 is past the end
    // and gives "ID 6".
    static const char* const names[] = {"device ID", "hardware IDs", "compatible IDs", "instance ID",
                                        "serial number", "container ID"};
    return type < sizeof names / sizeof names[0] ? names[type] : "ID " + std::to_string(type);
}

std::string Hex(unsigned long value, int digits)
{
    char text[16];
    // The digits are a minimum, filled with zeros: 0xa with 2 digits gives "0x0a", and a longer
    // value is not cut.
    snprintf(text, sizeof text, "0x%0*lx", digits, value);
    return text;
}

std::string NodeLine(const KitCardEvent& event)
{
    const std::string line = NodeName(event.node) + ": ";
    // Must come before the switch: a filter event's code is a status, and success (0) would
    // otherwise read as "start".
    if (event.kind == KIT_CARD_FILTER)
        return line + "upper filters loaded, status " + Hex(event.code, 8);
    switch (event.code) {
    case kStartDevice:
        return line + "start";
    case kSurpriseRemoval:
        return line + "surprise removal";
    case kRemoveDevice:
        return line + "removal";
    case kQueryCapabilities:
        return line + "query capabilities";
    case kQueryId:
        return line + "query " + IdName(event.propertyId);
    default:
        return line + "pnp " + Hex(event.code, 2);
    }
}

}  // namespace

std::string RequestLine(const KitCardEvent& event)
{
    if (event.kind == KIT_CARD_PNP || event.kind == KIT_CARD_FILTER)
        return NodeLine(event);
    std::string line = std::string(1, static_cast<char>(event.letter)) + ": ";
    if (event.kind == KIT_CARD_OPEN)
        return line + "open";
    if (event.kind == KIT_CARD_CLOSE)
        return line + "close";
    if (event.code == IOCTL_STORAGE_EJECT_MEDIA)
        return line + "eject";
    // The driver leaves property and type at 0 when the input is too short to hold them, so "query
    // 4" with property 0, type 0 says nothing of what was asked.
    if (event.code == IOCTL_STORAGE_QUERY_PROPERTY)
        return line + "query " + std::to_string(event.inputBytes) + " -> " + std::to_string(event.outputBytes) +
               " bytes, property " + std::to_string(event.propertyId) + ", type " + std::to_string(event.queryType);
    return line + "control " + Hex(event.code, 1);
}
