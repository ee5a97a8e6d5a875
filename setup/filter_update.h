#pragma once

// Installs the filter INF of the package (a bare name in the package folder) on a present
// device: each hardware ID of its models section is tried in turn until one installs.
// False when the library, the INF or its models section cannot be reached; true otherwise,
// whether or not anything was installed.
bool UpdateFilterDriver(const wchar_t* infName);
