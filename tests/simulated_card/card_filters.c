/* Windows loads the drivers that a node's UpperFilters value names, after its function driver
 * and before the node starts, and starts the node's stack through them. Wine's Plug and Play
 * manager loads the function driver alone (the node's Service) and starts the node; the filters
 * stay unloaded. For the card's own nodes the card does the rest, once a node has started: it
 * loads each filter driver, calls its AddDevice, which puts it above the function driver, and
 * starts the stack again from its top.
 *
 * Wine's setupapi writes an INF's hardware registry lines (DDInstall.HW, HKR) into the node's
 * Device Parameters key, where Windows writes them into the node's hardware key; the filters
 * are read from the key they were written to. */
#include "card_filters.h"

#include <ntifs.h>

#define KIT_NAME_CHARS 128
#define KIT_FILTER_LIST_BYTES 512

typedef struct NameText {
    WCHAR chars[KIT_NAME_CHARS];
    UNICODE_STRING string;
} NameText;

static BOOLEAN MakeName(NameText* text, const WCHAR* prefix, const WCHAR* name)
{
    ULONG length = 0;
    while (*prefix && length < KIT_NAME_CHARS - 1)
        text->chars[length++] = *prefix++;
    while (*name && length < KIT_NAME_CHARS - 1)
        text->chars[length++] = *name++;
    text->chars[length] = 0;
    RtlInitUnicodeString(&text->string, text->chars);
    return *name == 0;
}

static NTSTATUS AddFilter(PDEVICE_OBJECT node, const WCHAR* service)
{
    NameText name;
    PDRIVER_OBJECT driver;
    PVOID object;
    NTSTATUS status;
    if (!MakeName(&name, L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\", service))
        return STATUS_NAME_TOO_LONG;
    status = ZwLoadDriver(&name.string);
    if (!NT_SUCCESS(status) && status != STATUS_IMAGE_ALREADY_LOADED)
        return status;
    MakeName(&name, L"\\Driver\\", service);
    status = ObReferenceObjectByName(&name.string, OBJ_CASE_INSENSITIVE, NULL, 0, NULL, KernelMode, NULL, &object);
    if (!NT_SUCCESS(status))
        return status;
    driver = object;
    status = driver->DriverExtension->AddDevice ? driver->DriverExtension->AddDevice(driver, node)
                                                : STATUS_NOT_IMPLEMENTED;
    ObDereferenceObject(driver);
    return status;
}

static NTSTATUS StartFromTop(PDEVICE_OBJECT node)
{
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(node);
    IO_STATUS_BLOCK result;
    KEVENT done;
    PIRP irp;
    NTSTATUS status;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, top, NULL, 0, NULL, &done, &result);
    if (!irp) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    IoGetNextIrpStackLocation(irp)->MinorFunction = IRP_MN_START_DEVICE;
    status = IoCallDriver(top, irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, NULL);
        status = result.Status;
    }
    ObDereferenceObject(top);
    return status;
}

NTSTATUS LoadUpperFilters(PDEVICE_OBJECT node, ULONG* loaded)
{
    UNICODE_STRING valueName = RTL_CONSTANT_STRING(L"UpperFilters");
    /* Two zero characters beyond what the query may fill end the list whatever it holds. */
    union {
        KEY_VALUE_PARTIAL_INFORMATION value;
        UCHAR bytes[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + KIT_FILTER_LIST_BYTES + 2 * sizeof(WCHAR)];
    } read;
    const void* list = read.value.Data;
    const WCHAR* service;
    HANDLE key;
    ULONG length;
    NTSTATUS status;

    *loaded = 0;
    RtlZeroMemory(&read, sizeof read);
    status = IoOpenDeviceRegistryKey(node, PLUGPLAY_REGKEY_DEVICE, KEY_READ, &key);
    if (!NT_SUCCESS(status))
        return status;
    status = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, &read, sizeof read - 2 * sizeof(WCHAR),
                             &length);
    ZwClose(key);
    if (status == STATUS_OBJECT_NAME_NOT_FOUND)
        return STATUS_SUCCESS;
    if (!NT_SUCCESS(status))
        return status;
    if (read.value.Type != REG_MULTI_SZ)
        return STATUS_OBJECT_TYPE_MISMATCH;
    for (service = list; *service; service += wcslen(service) + 1) {
        status = AddFilter(node, service);
        if (!NT_SUCCESS(status))
            return status;
        ++*loaded;
    }
    return *loaded ? StartFromTop(node) : STATUS_SUCCESS;
}
