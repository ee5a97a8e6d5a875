/*
 * Tells the Owned template how to treat each kind of handle: which value stands for empty, which
 * values are valid and which call releases it.
 */
#pragma once

// Handle owners that only the setup tool needs: file searches, INF files, device information
// sets and LocalAlloc memory.

#include "handles.h"

#include <windows.h>
#include <setupapi.h>

struct FindHandleTraits {
    using Type = HANDLE;
    // FindFirstFile reports failure with INVALID_HANDLE_VALUE, not null, so a test for null alone
    // would accept a failed search.
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    // Search handles are closed with FindClose, not CloseHandle.
    static void Close(Type h) { FindClose(h); }
};
using FindHandle = Owned<FindHandleTraits>;

struct InfHandleTraits {
    using Type = HINF;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { SetupCloseInfFile(h); }
};
using InfHandle = Owned<InfHandleTraits>;

struct DevInfoTraits {
    using Type = HDEVINFO;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { SetupDiDestroyDeviceInfoList(h); }
};
using DevInfoList = Owned<DevInfoTraits>;

// Memory from LocalAlloc.
struct LocalMemoryTraits {
    using Type = HLOCAL;
    // LocalAlloc reports failure with null, so INVALID_HANDLE_VALUE has no special meaning here.
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { LocalFree(h); }
};
using LocalMemory = Owned<LocalMemoryTraits>;
