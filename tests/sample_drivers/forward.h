/* How the sample drivers hand a request to the driver below them in the node's stack. */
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
