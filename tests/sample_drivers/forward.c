#include "forward.h"

NTSTATUS PassDown(PDEVICE_OBJECT lower, PIRP irp)
{
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(lower, irp);
}

/* The request comes back here once the drivers below are done; keeping it lets the caller
 * finish it after its own work. */
static NTSTATUS NTAPI Returned(PDEVICE_OBJECT device, PIRP irp, PVOID done)
{
    (void)device;
    (void)irp;
    KeSetEvent(done, IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS ForwardAndWait(PDEVICE_OBJECT lower, PIRP irp)
{
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, Returned, &done, TRUE, TRUE, TRUE);
    if (IoCallDriver(lower, irp) == STATUS_PENDING)
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, NULL);
    return irp->IoStatus.Status;
}

NTSTATUS PassPowerDown(PDEVICE_OBJECT lower, PIRP irp)
{
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(lower, irp);
}

NTSTATUS CompleteRequest(PIRP irp, NTSTATUS status)
{
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* The system unloads a Plug and Play driver once its last device is gone: nothing is left to
 * free by then. */
static VOID NTAPI Unload(PDRIVER_OBJECT driver)
{
    (void)driver;
}

NTSTATUS StartPnpDriver(PDRIVER_OBJECT driver, PDRIVER_DISPATCH dispatch, PDRIVER_ADD_DEVICE addDevice)
{
    ULONG major;
    for (major = 0; major <= IRP_MJ_MAXIMUM_FUNCTION; ++major)
        driver->MajorFunction[major] = dispatch;
    driver->DriverExtension->AddDevice = addDevice;
    driver->DriverUnload = Unload;
    return STATUS_SUCCESS;
}
