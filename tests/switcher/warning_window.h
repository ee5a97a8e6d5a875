#pragma once

#include "process.h"
#include "temp_dir.h"

#include <windows.h>

#include <memory>

// The helper program's "Unsafe Removal of Device" window, in a process of its own. It exits
// with the wParam of the WM_QUIT that it receives.
class WarningWindow {
public:
    WarningWindow();  // starts the helper and waits until its window is there; a helper still
                      // running at the end is terminated
    WarningWindow(const WarningWindow&) = delete;
    WarningWindow& operator=(const WarningWindow&) = delete;

    bool Shown() const { return window_ != nullptr; }
    bool Running() const { return process_->Running(); }
    HANDLE Handle() const { return process_->Handle(); }
    // The helper's exit code, or ChildProcess::kTimedOut when it was still up.
    long WaitForExit(DWORD timeoutMs);

    // What the WM_QUIT carried and when (NowMs) it arrived. False when none did.
    struct Receipt {
        unsigned long long wParam = 0;
        long long lParam = 0;
        unsigned long long tick = 0;
    };
    bool ReadReceipt(Receipt& receipt) const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    HWND window_ = nullptr;
};

// The title the watcher looks for.
inline constexpr wchar_t kWarningTitle[] = L"Unsafe Removal of Device";
