#include "dialog_probe.h"

#include <string>

namespace {

struct Visit {
    const std::function<void(HWND)>* onWindow;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM param)
{
    if (IsDialogWindow(window))
        (*reinterpret_cast<Visit*>(param)->onWindow)(window);
    return TRUE;
}

}  // namespace

DialogProbe::DialogProbe(std::function<void(HWND)> onWindow)
    : threadId_(GetCurrentThreadId()), onWindow_(std::move(onWindow))
{
    probe_ = std::thread([this] {
        while (!stop_) {
            Visit visit{&onWindow_};
            EnumThreadWindows(threadId_, VisitWindow, reinterpret_cast<LPARAM>(&visit));
            Sleep(5);
        }
    });
}

DialogProbe::~DialogProbe()
{
    stop_ = true;
    probe_.join();
}

bool IsDialogWindow(HWND window)
{
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    return std::wstring(name) == L"#32770";
}

std::wstring WindowTitle(HWND window)
{
    // Unlike GetWindowText, this sends no message: it does not wait for a busy dialog thread.
    wchar_t title[256] = {};
    InternalGetWindowText(window, title, 256);
    return title;
}
