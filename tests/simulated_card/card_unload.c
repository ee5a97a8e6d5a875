/* Windows unloads a Plug and Play driver once the last of its devices has been removed, and its
 * file can then be replaced or deleted. Wine keeps every driver it has loaded until the driver's
 * process ends, and with it a hold on its file: a setup tool could neither delete nor replace it
 * after the card has gone. For the drivers of the card's nodes the card does that part: it notes
 * each driver of a node's stack once the node has started, and at each query of the bus it
 * unloads the noted drivers that have no device left.
 *
 * The system calls both on its one Plug and Play thread, so the list needs no lock. */
#include "card_unload.h"

#define KIT_NOTED_DRIVERS 8
#define KIT_NAME_CHARS 128

static PDRIVER_OBJECT g_noted[KIT_NOTED_DRIVERS];

static void Note(PDRIVER_OBJECT driver)
{
    ULONG i;
    for (i = 0; i < KIT_NOTED_DRIVERS; ++i) {
        if (g_noted[i] == driver)
            return;
    }
    for (i = 0; i < KIT_NOTED_DRIVERS; ++i) {
        if (!g_noted[i]) {
            ObReferenceObject(driver);
            g_noted[i] = driver;
            return;
        }
    }
}

void NoteStackDrivers(PDEVICE_OBJECT node)
{
    PDEVICE_OBJECT device;
    for (device = node->AttachedDevice; device; device = device->AttachedDevice)
        Note(device->DriverObject);
}

/* \Driver\NAME is the driver of the service NAME. */
static NTSTATUS Unload(PDRIVER_OBJECT driver)
{
    static const WCHAR services[] = L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\";
    static const WCHAR prefix[] = L"\\Driver\\";
    const ULONG prefixChars = sizeof prefix / sizeof(WCHAR) - 1;
    const UNICODE_STRING* name = &driver->DriverName;
    WCHAR text[KIT_NAME_CHARS];
    UNICODE_STRING service;
    ULONG length = 0;
    ULONG i;
    if (name->Length / sizeof(WCHAR) <= prefixChars ||
        sizeof services / sizeof(WCHAR) + name->Length / sizeof(WCHAR) > KIT_NAME_CHARS)
        return STATUS_NAME_TOO_LONG;
    for (i = 0; services[i]; ++i)
        text[length++] = services[i];
    for (i = prefixChars; i < name->Length / sizeof(WCHAR); ++i)
        text[length++] = name->Buffer[i];
    text[length] = 0;
    RtlInitUnicodeString(&service, text);
    return ZwUnloadDriver(&service);
}

void UnloadDriversWithoutDevices(void)
{
    ULONG i;
    for (i = 0; i < KIT_NOTED_DRIVERS; ++i) {
        PDRIVER_OBJECT driver = g_noted[i];
        if (!driver || driver->DeviceObject)
            continue;
        g_noted[i] = NULL;
        ObDereferenceObject(driver);
        Unload(driver);
    }
}
