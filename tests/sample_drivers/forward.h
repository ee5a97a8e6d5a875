/* What the sample drivers share: how each sets itself up as a Plug and Play driver, and how it
 * hands a request to the driver below it in the node's stack. */
#pragma once

#include <ntddk.h>

/* Hands the request down and lets it go. */
NTSTATUS PassDown(PDEVICE_OBJECT lower, PIRP irp);
/* Hands the request down and returns once the drivers below have completed it; the caller
 * completes it. */
NTSTATUS ForwardAndWait(PDEVICE_OBJECT lower, PIRP irp);
/* Hands a power request down as the power manager wants it. */
NTSTATUS PassPowerDown(PDEVICE_OBJECT lower, PIRP irp);
NTSTATUS CompleteRequest(PIRP irp, NTSTATUS status);

/* A Plug and Play driver whose every request goes to dispatch, with nothing to free when the
 * system unloads it. */
NTSTATUS StartPnpDriver(PDRIVER_OBJECT driver, PDRIVER_DISPATCH dispatch, PDRIVER_ADD_DEVICE addDevice);
