#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

// Watches the dialogs that the calling thread shows from another thread, while the calling
// thread runs them. `onWindow` is called on the probe thread for every sample (about every
// 5 ms) with each top-level dialog window of the calling thread.
class DialogProbe {
public:
    explicit DialogProbe(std::function<void(HWND)> onWindow);
    ~DialogProbe();  // stops the probe
    DialogProbe(const DialogProbe&) = delete;
    DialogProbe& operator=(const DialogProbe&) = delete;

private:
    DWORD threadId_;
    std::function<void(HWND)> onWindow_;
    std::atomic<bool> stop_{false};
    std::thread probe_;
};

// Whether the window is a dialog (class #32770).
bool IsDialogWindow(HWND window);
// The window's caption, read without waiting for the window's thread.
std::wstring WindowTitle(HWND window);
