#pragma once

// The USB filter driver's flags: string values under HKEY_LOCAL_MACHINE\SOFTWARE\RudFlag that
// the driver reads itself. Nothing in the kit reads them back.
inline constexpr wchar_t kFilterFlagKey[] = L"SOFTWARE\\RudFlag";

// Sets the flag value valueName to valueText (8-bit, at most 259 characters), creating the key
// when it is missing. The value is REG_SZ holding the text's bytes without a terminator: the
// driver expects the single byte of "0" or "1", data length 1. Failures are logged only.
void EnableFilterVendorCmd(const wchar_t* valueName, const char* valueText);
