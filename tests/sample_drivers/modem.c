/* rudmdm.sys serves the card's modem function, which programs find by the modem interface. */
#include "function_identity.h"

const DEVICE_TYPE kFunctionType = FILE_DEVICE_MODEM;
/* GUID_DEVINTERFACE_MODEM */
const GUID kFunctionInterface = {0x2c7089aa, 0x2e0e, 0x11d1, {0xb1, 0x14, 0x00, 0xc0, 0x4f, 0xc2, 0xaa, 0xe4}};
