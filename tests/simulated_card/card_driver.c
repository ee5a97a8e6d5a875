/* The simulated card: a Windows kernel driver that the tests load into their Wine prefix, so
 * that the switcher meets the card through the very calls it makes on a PC. Each plugged-in
 * drive owns a drive letter, answers the storage query with the bytes a test gave it, takes the
 * eject and then leaves, as the card does when it switches to its modem mode. Everything asked
 * of the drives is recorded for the tests to read.
 *
 * The letters that must be CD-ROM drives to MCI are made so by the mount manager; the service
 * key's value "Letters" names them, and at its start the driver takes them over.
 *
 * Where the test tree made a root node for it, the driver is also the card's bus
 * (card_bus.c): the card's eject then brings its modem mode onto the bus. */
#include <ntddk.h>
#include <ntddstor.h>

#include "card_bus.h"
#include "card_protocol.h"
#include "card_record.h"

typedef struct Drive {
    WCHAR deviceName[32];
    WCHAR letter;
    BOOLEAN plugged;
    BOOLEAN failQuery;
    ULONG length;
    UCHAR answer[KIT_CARD_ANSWER_BYTES];
    KitCardModem modem;
} Drive;

static PDEVICE_OBJECT g_control;
static PDEVICE_OBJECT g_drives[KIT_CARD_SLOTS];

typedef struct LinkName {
    WCHAR text[16];
    UNICODE_STRING name;
} LinkName;

static void MakeLinkName(WCHAR letter, LinkName* link)
{
    static const WCHAR prefix[] = L"\\DosDevices\\";
    ULONG i;
    for (i = 0; prefix[i]; ++i)
        link->text[i] = prefix[i];
    link->text[i++] = letter;
    link->text[i++] = L':';
    link->text[i] = 0;
    RtlInitUnicodeString(&link->name, link->text);
}

static void Record(const Drive* drive, USHORT kind, const IO_STACK_LOCATION* stack, const void* input)
{
    KitCardEvent event;
    RtlZeroMemory(&event, sizeof event);
    event.letter = drive->letter;
    event.kind = kind;
    if (kind == KIT_CARD_CONTROL) {
        event.code = stack->Parameters.DeviceIoControl.IoControlCode;
        event.inputBytes = stack->Parameters.DeviceIoControl.InputBufferLength;
        event.outputBytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
        if (event.code == IOCTL_STORAGE_QUERY_PROPERTY &&
            event.inputBytes >= FIELD_OFFSET(STORAGE_PROPERTY_QUERY, AdditionalParameters)) {
            const STORAGE_PROPERTY_QUERY* query = input;
            event.propertyId = query->PropertyId;
            event.queryType = query->QueryType;
        }
    }
    RecordEvent(&event);
}

static void Unplug(Drive* drive)
{
    LinkName link;
    if (!drive->plugged)
        return;
    MakeLinkName(drive->letter, &link);
    IoDeleteSymbolicLink(&link.name);
    drive->plugged = FALSE;
}

static NTSTATUS Plug(const KitCardPlug* plug)
{
    LinkName link;
    UNICODE_STRING device;
    ULONG slot;
    Drive* drive = NULL;
    NTSTATUS status;
    if (plug->letter < L'A' || plug->letter > L'Z' || plug->length > KIT_CARD_ANSWER_BYTES)
        return STATUS_INVALID_PARAMETER;
    for (slot = 0; slot < KIT_CARD_SLOTS && !drive; ++slot) {
        Drive* candidate = g_drives[slot]->DeviceExtension;
        if (!candidate->plugged)
            drive = candidate;
    }
    if (!drive)
        return STATUS_INSUFFICIENT_RESOURCES;
    drive->letter = plug->letter;
    drive->failQuery = plug->failQuery != 0;
    drive->length = plug->length;
    RtlCopyMemory(drive->answer, plug->answer, plug->length);
    drive->modem = plug->modem;
    MakeLinkName(drive->letter, &link);
    RtlInitUnicodeString(&device, drive->deviceName);
    status = IoCreateSymbolicLink(&link.name, &device);
    if (NT_SUCCESS(status))
        drive->plugged = TRUE;
    return status;
}

static NTSTATUS UnplugLetter(WCHAR letter)
{
    ULONG slot;
    for (slot = 0; slot < KIT_CARD_SLOTS; ++slot) {
        Drive* drive = g_drives[slot]->DeviceExtension;
        if (!letter || drive->letter == letter)
            Unplug(drive);
    }
    return STATUS_SUCCESS;
}

static NTSTATUS Control(ULONG code, void* buffer, ULONG inputBytes, ULONG outputBytes, ULONG_PTR* returned)
{
    const KitCardUnplug* unplug = buffer;
    switch (code) {
    case KIT_CARD_PLUG:
        return inputBytes >= sizeof(KitCardPlug) ? Plug(buffer) : STATUS_BUFFER_TOO_SMALL;
    case KIT_CARD_UNPLUG:
        return inputBytes >= sizeof(KitCardUnplug) ? UnplugLetter(unplug->letter) : STATUS_BUFFER_TOO_SMALL;
    case KIT_CARD_READ_RECORD:
        return ReadRecord(buffer, outputBytes, returned);
    case KIT_CARD_CLEAR_RECORD:
        ClearRecord();
        return STATUS_SUCCESS;
    case KIT_CARD_MODEM:
        return inputBytes >= sizeof(KitCardModem) ? ShowModem(buffer) : STATUS_BUFFER_TOO_SMALL;
    case KIT_CARD_SETTLE:
        return SettleBus();
    default:
        return STATUS_INVALID_DEVICE_REQUEST;
    }
}

/* A drive answers as a USB CD-ROM's storage stack does: the descriptor cut to the caller's
 * buffer, success with no data for an existence query, the eject taken. */
static NTSTATUS DriveControl(Drive* drive, ULONG code, void* buffer, ULONG inputBytes, ULONG outputBytes,
                             ULONG_PTR* returned)
{
    switch (code) {
    case IOCTL_STORAGE_QUERY_PROPERTY: {
        const STORAGE_PROPERTY_QUERY* query = buffer;
        ULONG bytes = drive->length < outputBytes ? drive->length : outputBytes;
        if (drive->failQuery)
            return STATUS_IO_DEVICE_ERROR;
        if (inputBytes < FIELD_OFFSET(STORAGE_PROPERTY_QUERY, AdditionalParameters) ||
            query->PropertyId != StorageDeviceProperty)
            return STATUS_NOT_SUPPORTED;
        if (query->QueryType == PropertyExistsQuery)
            return STATUS_SUCCESS;
        if (query->QueryType != PropertyStandardQuery)
            return STATUS_INVALID_DEVICE_REQUEST;
        RtlCopyMemory(buffer, drive->answer, bytes);
        *returned = bytes;
        return STATUS_SUCCESS;
    }
    case IOCTL_STORAGE_EJECT_MEDIA:
        /* The card drops its CD-ROM and comes back as a modem. */
        Unplug(drive);
        if (drive->modem.product)
            ShowModem(&drive->modem);
        return STATUS_SUCCESS;
    default:
        return STATUS_INVALID_DEVICE_REQUEST;
    }
}

static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR returned)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = returned;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

static BOOLEAN IsDrive(PDEVICE_OBJECT device)
{
    ULONG slot;
    for (slot = 0; slot < KIT_CARD_SLOTS; ++slot) {
        if (g_drives[slot] == device)
            return TRUE;
    }
    return FALSE;
}

static NTSTATUS NTAPI Dispatch(PDEVICE_OBJECT device, PIRP irp)
{
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    Drive* drive = device == g_control ? NULL : device->DeviceExtension;
    void* buffer = irp->AssociatedIrp.SystemBuffer;
    ULONG_PTR returned = 0;
    NTSTATUS status = STATUS_SUCCESS;

    if (device != g_control && !IsDrive(device))
        return BusDispatch(device, irp);

    switch (stack->MajorFunction) {
    case IRP_MJ_CREATE:
        if (drive)
            Record(drive, KIT_CARD_OPEN, stack, NULL);
        break;
    case IRP_MJ_CLOSE:
        if (drive)
            Record(drive, KIT_CARD_CLOSE, stack, NULL);
        break;
    case IRP_MJ_DEVICE_CONTROL: {
        const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
        const ULONG inputBytes = stack->Parameters.DeviceIoControl.InputBufferLength;
        const ULONG outputBytes = stack->Parameters.DeviceIoControl.OutputBufferLength;
        if (!drive) {
            status = Control(code, buffer, inputBytes, outputBytes, &returned);
            break;
        }
        Record(drive, KIT_CARD_CONTROL, stack, buffer);
        status = DriveControl(drive, code, buffer, inputBytes, outputBytes, &returned);
        break;
    }
    default:
        break;
    }
    return Complete(irp, status, returned);
}

/* The letters named in the service key's "Letters" lose the mount manager's link, so that
 * each is free until a test plugs a drive in under it. */
static void TakeLetters(PUNICODE_STRING registryPath)
{
    WCHAR text[32] = {0};
    UNICODE_STRING letters = {0, sizeof text - sizeof(WCHAR), text};
    RTL_QUERY_REGISTRY_TABLE query[2];
    ULONG i;
    RtlZeroMemory(query, sizeof query);
    query[0].Flags = RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_REQUIRED;
    query[0].Name = L"Letters";
    query[0].EntryContext = &letters;
    if (!NT_SUCCESS(RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, registryPath->Buffer, query, NULL, NULL)))
        return;
    for (i = 0; i < letters.Length / sizeof(WCHAR); ++i) {
        LinkName link;
        MakeLinkName(text[i], &link);
        IoDeleteSymbolicLink(&link.name);
    }
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    static const WCHAR slotPrefix[] = L"\\Device\\KitCard";
    UNICODE_STRING name, target;
    NTSTATUS status;
    ULONG slot;

    driver->MajorFunction[IRP_MJ_CREATE] = Dispatch;
    driver->MajorFunction[IRP_MJ_CLOSE] = Dispatch;
    driver->MajorFunction[IRP_MJ_CLEANUP] = Dispatch;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Dispatch;
    driver->MajorFunction[IRP_MJ_PNP] = Dispatch;
    driver->DriverExtension->AddDevice = AddCardBus;

    RtlInitUnicodeString(&name, KIT_CARD_CONTROL_DEVICE);
    status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &g_control);
    if (!NT_SUCCESS(status))
        return status;
    RtlInitUnicodeString(&name, KIT_CARD_CONTROL_LINK);
    RtlInitUnicodeString(&target, KIT_CARD_CONTROL_DEVICE);
    status = IoCreateSymbolicLink(&name, &target);
    if (!NT_SUCCESS(status))
        return status;

    for (slot = 0; slot < KIT_CARD_SLOTS; ++slot) {
        WCHAR deviceName[32];
        Drive* drive;
        ULONG i;
        for (i = 0; slotPrefix[i]; ++i)
            deviceName[i] = slotPrefix[i];
        deviceName[i++] = (WCHAR)(L'0' + slot);
        deviceName[i] = 0;
        RtlInitUnicodeString(&name, deviceName);
        status = IoCreateDevice(driver, sizeof(Drive), &name, FILE_DEVICE_CD_ROM, FILE_REMOVABLE_MEDIA, FALSE,
                                &g_drives[slot]);
        if (!NT_SUCCESS(status))
            return status;
        drive = g_drives[slot]->DeviceExtension;
        RtlZeroMemory(drive, sizeof *drive);
        RtlCopyMemory(drive->deviceName, deviceName, sizeof deviceName);
        g_drives[slot]->Flags |= DO_BUFFERED_IO;
        g_drives[slot]->Flags &= ~DO_DEVICE_INITIALIZING;
    }
    TakeLetters(registryPath);
    return STATUS_SUCCESS;
}
