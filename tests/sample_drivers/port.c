/* rudser.sys serves the card's diagnostics port, which programs find by the serial port
 * interface. */
#include "function_identity.h"

const DEVICE_TYPE kFunctionType = FILE_DEVICE_SERIAL_PORT;
/* GUID_DEVINTERFACE_COMPORT */
const GUID kFunctionInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};
