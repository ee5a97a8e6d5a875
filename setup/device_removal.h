#pragma once

// One removal pass: removes every device node of the USB enumerator, plugged in or not, one of
// whose hardware IDs begins with hardwareId (an entry of the hardware-ID table; letter case is
// ignored). Reports nothing.
void RemoveDevicesByHardwareId(const wchar_t* hardwareId);

// Mode -u: one removal pass per card model, then "NeedShift" = "0" for the filter driver.
void UninstallDevices();
