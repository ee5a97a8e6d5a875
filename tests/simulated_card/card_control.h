// The simulated card's driver as a program of the tests or the walkthrough reaches it: through
// its control device it plugs drives in and pulls them out, shows and ends the card's modem
// mode, and reads back every request that reached the card. Each call says whether it worked;
// when not, GetLastError() says why.
#pragma once

#include "card_protocol.h"
#include "handles.h"

#include <windows.h>

#include <string>
#include <vector>

class CardControl {
public:
    // Opens the control device; fails when the driver is not loaded (install-card.sh loads it).
    CardControl();
    bool IsOpen() const { return static_cast<bool>(control_); }

    // A drive under `drive` that answers the storage query with `answer` (cut short to the
    // caller's buffer, as a storage stack does), or whose query fails. Its eject brings `modem`
    // onto the card's bus, when that names one.
    bool Plug(char drive, const std::string& answer, bool failQuery = false, const KitCardModem& modem = {}) const;
    // Pulls out the drive under `drive`; '\0' pulls out every drive.
    bool Unplug(char drive) const;

    // The card in this modem mode; a product number of 0 pulls the card out. Needs the card's
    // bus (install-card.sh ... bus).
    bool ShowModem(const KitCardModem& modem) const;
    // Returns once the system has dealt with the card's last change: its nodes made or gone,
    // their drivers installed and started where it found any.
    bool Settle() const;

    // Forgets what was asked so far.
    bool ClearRecord() const;
    // What was asked since, in order; `lost` counts the requests beyond what the driver keeps.
    bool ReadRecord(std::vector<KitCardEvent>& events, unsigned long& lost) const;

private:
    bool Send(DWORD code, const void* input, DWORD inputBytes, void* output, DWORD outputBytes) const;

    UniqueHandle control_;
};

// One request as a line: "K: open", "K: close", "K: eject", "K: query 12 -> 551 bytes,
// property 0, type 0" (the storage query: its buffers' lengths, what it asked for), or
// "K: control 0x..."; for the card's nodes "MI_00: start", "device: query hardware IDs",
// "MI_01: surprise removal", "MI_01: pnp 0x0a" and "MI_00: upper filters loaded, status
// 0x00000000".
std::string RequestLine(const KitCardEvent& event);

// The name of one of the card's nodes in its modem mode: "device", "MI_00", "MI_01".
std::string NodeName(unsigned long node);
