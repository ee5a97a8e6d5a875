#pragma once

#include <windows.h>
#include <winioctl.h>
#include <mmsystem.h>

// What the switcher asks of the card itself: its storage identity and its CD-ROM door.
// Production talks to the system; tests put a simulated card here.
class CardAccess {
public:
    virtual ~CardAccess() = default;

    // IOCTL_STORAGE_QUERY_PROPERTY for the standard device descriptor of the volume of drive
    // `drive`, opened as `device`. The output size is the descriptor's Size field.
    virtual bool QueryStorageDescriptor(char drive, HANDLE device,
                                        STORAGE_DEVICE_DESCRIPTOR* descriptor) = 0;
    // mciSendCommandA.
    virtual MCIERROR SendMciCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                    DWORD_PTR parameters) = 0;
};

// The card as the system presents it.
CardAccess& SystemCardAccess();
