/* A function driver of the sample package, built twice: with modem.c as rudmdm.sys for the
 * card's modem function, with port.c as rudser.sys for its diagnostics port. It attaches to
 * its node; once the node has started it enables the node's interface, by which programs find
 * the modem or the port and open it, and it disables the interface when the node goes. Opens
 * and closes succeed; it serves nothing else. */
#include <ntddk.h>

#include "forward.h"
#include "function_identity.h"

typedef struct Function {
    PDEVICE_OBJECT lower;
    UNICODE_STRING interfaceName;
    BOOLEAN enabled;
} Function;

static NTSTATUS NTAPI AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT node)
{
    PDEVICE_OBJECT device;
    Function* function;
    NTSTATUS status = IoCreateDevice(driver, sizeof(Function), NULL, kFunctionType, FILE_DEVICE_SECURE_OPEN, FALSE,
                                     &device);
    if (!NT_SUCCESS(status))
        return status;
    function = device->DeviceExtension;
    RtlZeroMemory(function, sizeof *function);
    status = IoRegisterDeviceInterface(node, &kFunctionInterface, NULL, &function->interfaceName);
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(device);
        return status;
    }
    function->lower = IoAttachDeviceToDeviceStack(device, node);
    if (!function->lower) {
        RtlFreeUnicodeString(&function->interfaceName);
        IoDeleteDevice(device);
        return STATUS_NO_SUCH_DEVICE;
    }
    device->Flags |= DO_BUFFERED_IO;
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

static void DisableInterface(Function* function)
{
    if (function->enabled)
        IoSetDeviceInterfaceState(&function->interfaceName, FALSE);
    function->enabled = FALSE;
}

static NTSTATUS Pnp(PDEVICE_OBJECT device, Function* function, PIRP irp)
{
    PDEVICE_OBJECT lower = function->lower;
    NTSTATUS status;
    switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE:
        /* A started node may be started again; its interface stays as it is. */
        status = ForwardAndWait(lower, irp);
        if (NT_SUCCESS(status) && !function->enabled) {
            status = IoSetDeviceInterfaceState(&function->interfaceName, TRUE);
            function->enabled = NT_SUCCESS(status);
        }
        return CompleteRequest(irp, status);
    case IRP_MN_SURPRISE_REMOVAL:
        DisableInterface(function);
        irp->IoStatus.Status = STATUS_SUCCESS;
        return PassDown(lower, irp);
    case IRP_MN_REMOVE_DEVICE:
        DisableInterface(function);
        irp->IoStatus.Status = STATUS_SUCCESS;
        status = PassDown(lower, irp);
        IoDetachDevice(lower);
        RtlFreeUnicodeString(&function->interfaceName);
        IoDeleteDevice(device);
        return status;
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_STOP_DEVICE:
        irp->IoStatus.Status = STATUS_SUCCESS;
        return PassDown(lower, irp);
    default:
        return PassDown(lower, irp);
    }
}

static NTSTATUS NTAPI Dispatch(PDEVICE_OBJECT device, PIRP irp)
{
    Function* function = device->DeviceExtension;
    switch (IoGetCurrentIrpStackLocation(irp)->MajorFunction) {
    case IRP_MJ_PNP:
        return Pnp(device, function, irp);
    case IRP_MJ_POWER:
        return PassPowerDown(function->lower, irp);
    case IRP_MJ_CREATE:
    case IRP_MJ_CLOSE:
    case IRP_MJ_CLEANUP:
        return CompleteRequest(irp, STATUS_SUCCESS);
    default:
        return CompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    (void)registryPath;
    return StartPnpDriver(driver, Dispatch, AddDevice);
}
