/* What tells the sample's two function drivers apart: the type of their device and the
 * interface they enable. modem.c and port.c each give one. */
#pragma once

#include <ntddk.h>

extern const DEVICE_TYPE kFunctionType;
extern const GUID kFunctionInterface;
