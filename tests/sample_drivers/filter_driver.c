/* The sample package's USB filter, pellorad.sys. It passes every request on unchanged. When
 * the node under it starts, it reads the setup tool's flags NeedShift and DriverState under
 * HKLM\SOFTWARE\RudFlag, as a filter that decides whether to switch the card does, and leaves
 * what it read in the node's device key (its Device Parameters): each flag under its own name,
 * with the type and the bytes it read, and none for a flag it could not read; and FlagReads,
 * how often it has read them for that node. */
#include <ntddk.h>

#include "forward.h"

/* More than the setup tool writes (one character) and anything it could write (259). */
#define KIT_FLAG_BYTES 512

typedef struct Filter {
    PDEVICE_OBJECT lower;
    PDEVICE_OBJECT node;
} Filter;

static NTSTATUS NTAPI AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT node)
{
    PDEVICE_OBJECT device;
    Filter* filter;
    NTSTATUS status = IoCreateDevice(driver, sizeof(Filter), NULL, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
    if (!NT_SUCCESS(status))
        return status;
    filter = device->DeviceExtension;
    filter->node = node;
    filter->lower = IoAttachDeviceToDeviceStack(device, node);
    if (!filter->lower) {
        IoDeleteDevice(device);
        return STATUS_NO_SUCH_DEVICE;
    }
    /* A filter looks like the device it sits on. */
    device->DeviceType = filter->lower->DeviceType;
    device->Characteristics = filter->lower->Characteristics;
    device->Flags |= filter->lower->Flags & (DO_BUFFERED_IO | DO_DIRECT_IO | DO_POWER_PAGABLE);
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

typedef union ValueRead {
    KEY_VALUE_PARTIAL_INFORMATION value;
    UCHAR bytes[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + KIT_FLAG_BYTES];
} ValueRead;

static void CopyFlag(HANDLE flags, HANDLE record, const WCHAR* name)
{
    ValueRead read;
    UNICODE_STRING valueName;
    ULONG length;
    RtlInitUnicodeString(&valueName, name);
    ZwDeleteValueKey(record, &valueName);
    if (flags &&
        NT_SUCCESS(ZwQueryValueKey(flags, &valueName, KeyValuePartialInformation, &read, sizeof read, &length)))
        ZwSetValueKey(record, &valueName, 0, read.value.Type, read.value.Data, read.value.DataLength);
}

static void CountRead(HANDLE record)
{
    ValueRead read;
    UNICODE_STRING valueName = RTL_CONSTANT_STRING(L"FlagReads");
    ULONG length;
    ULONG reads = 0;
    if (NT_SUCCESS(ZwQueryValueKey(record, &valueName, KeyValuePartialInformation, &read, sizeof read, &length)) &&
        read.value.Type == REG_DWORD && read.value.DataLength == sizeof(ULONG))
        RtlCopyMemory(&reads, read.value.Data, sizeof reads);
    ++reads;
    ZwSetValueKey(record, &valueName, 0, REG_DWORD, &reads, sizeof reads);
}

/* The native view: a kernel-mode reader has no other. */
static void ReadFlags(PDEVICE_OBJECT node)
{
    UNICODE_STRING path = RTL_CONSTANT_STRING(L"\\Registry\\Machine\\SOFTWARE\\RudFlag");
    OBJECT_ATTRIBUTES attributes;
    HANDLE flags;
    HANDLE record;
    if (!NT_SUCCESS(IoOpenDeviceRegistryKey(node, PLUGPLAY_REGKEY_DEVICE, KEY_READ | KEY_WRITE, &record)))
        return;
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    if (!NT_SUCCESS(ZwOpenKey(&flags, KEY_QUERY_VALUE, &attributes)))
        flags = NULL;
    CopyFlag(flags, record, L"NeedShift");
    CopyFlag(flags, record, L"DriverState");
    CountRead(record);
    if (flags)
        ZwClose(flags);
    ZwClose(record);
}

static NTSTATUS Pnp(PDEVICE_OBJECT device, Filter* filter, PIRP irp)
{
    PDEVICE_OBJECT lower = filter->lower;
    NTSTATUS status;
    switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE:
        status = ForwardAndWait(lower, irp);
        if (NT_SUCCESS(status))
            ReadFlags(filter->node);
        return CompleteRequest(irp, status);
    case IRP_MN_REMOVE_DEVICE:
        status = PassDown(lower, irp);
        IoDetachDevice(lower);
        IoDeleteDevice(device);
        return status;
    default:
        return PassDown(lower, irp);
    }
}

static NTSTATUS NTAPI Dispatch(PDEVICE_OBJECT device, PIRP irp)
{
    Filter* filter = device->DeviceExtension;
    switch (IoGetCurrentIrpStackLocation(irp)->MajorFunction) {
    case IRP_MJ_PNP:
        return Pnp(device, filter, irp);
    case IRP_MJ_POWER:
        return PassPowerDown(filter->lower, irp);
    default:
        return PassDown(filter->lower, irp);
    }
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    (void)registryPath;
    return StartPnpDriver(driver, Dispatch, AddDevice);
}
