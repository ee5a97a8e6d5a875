/*
 * Writes one string value under the filter flag key while the thread's file-system redirection is
 * turned off. The text is checked first, then both redirection functions are looked up in
 * kernel32, and only after that is the registry touched. From there on destructors close the key
 * and restore redirection, so no return path needs its own clean-up.
 */
#include "filter_flags.h"

#include "bounded_text.h"
#include "handles.h"
#include "setup_log.h"

#include <windows.h>

#include <cstring>

namespace {

// Counts the terminator: a text of 259 characters fits, one of 260 is refused.
constexpr size_t kValueTextBytes = 260;

using DisableRedirectionFn = BOOL(WINAPI*)(PVOID*);
using RevertRedirectionFn = BOOL(WINAPI*)(PVOID);

// Keeps the calling thread's file-system redirection off while it lives; puts it back only
// when it was really turned off.
class RedirectionOff {
public:
    RedirectionOff(DisableRedirectionFn disable, RevertRedirectionFn revert) : revert_(revert)
    {
        off_ = disable(&previous_) != FALSE;
    }
    ~RedirectionOff()
    {
        // In a 64-bit process the disable call fails, so off_ stays false and revert is not called
        // with a value that was never filled in.
        if (off_)
            revert_(previous_);
    }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    RevertRedirectionFn revert_;
    PVOID previous_ = nullptr;
    bool off_ = false;
};

}  // namespace

void EnableFilterVendorCmd(const wchar_t* valueName, const char* valueText)
{
    char data[kValueTextBytes] = {};
    if (!CopyText(data, valueText)) {
        WriteLog(L"64EnableFilterVendorCmd the value text is too long");
        return;
    }

    // Kernel32 is mapped into every process: this finds the loaded image and never loads a file.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel)
        return;
    const auto disable = reinterpret_cast<DisableRedirectionFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
    const auto revert = reinterpret_cast<RevertRedirectionFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
    if (!disable || !revert)
        return;
    // Declared before key and therefore destroyed after it: the key closes first, then redirection
    // comes back.
    RedirectionOff redirection(disable, revert);

    RegKey key;
    // The class parameter is a non-const LPWSTR, so a string literal cannot be passed directly.
    wchar_t noClass[] = L"";
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFilterFlagKey, 0, noClass, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS) {
        WriteLog(L"64EnableFilterVendorCmd RegCreateKeyEx Failed");
        return;
    }
    const DWORD length = static_cast<DWORD>(strlen(data));
    if (RegSetValueExW(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), length) !=
        ERROR_SUCCESS) {
        WriteLog(L"64EnableFilterVendorCmd RegSetValueEx Failed");
    }
}
