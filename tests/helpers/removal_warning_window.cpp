// A top-level window titled "Unsafe Removal of Device", as the system shows it when a storage
// device goes away unstopped. It runs until its message loop receives WM_QUIT and exits with
// that message's wParam. Given a file path, it first writes "<wParam> <lParam> <time>" there,
// the time being the performance counter in milliseconds when the message arrived.
#include <windows.h>

#include <cstdio>

namespace {

constexpr wchar_t kClassName[] = L"KitRemovalWarning";
constexpr wchar_t kTitle[] = L"Unsafe Removal of Device";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void WriteReceipt(const wchar_t* path, const MSG& quit, ULONGLONG tick)
{
    FILE* file = _wfopen(path, L"w");
    if (!file)
        return;
    fprintf(file, "%llu %lld %llu", static_cast<unsigned long long>(quit.wParam),
            static_cast<long long>(quit.lParam), tick);
    fclose(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR receiptPath, int)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassW(&windowClass))
        return 1000;
    HWND window = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, 10, 10, 300, 120,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1001;
    ShowWindow(window, SW_SHOWNORMAL);

    MSG message = {};
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (got < 0)
        return 1002;
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const ULONGLONG tick = static_cast<ULONGLONG>(now.QuadPart * 1000 / frequency.QuadPart);
    if (receiptPath && *receiptPath)
        WriteReceipt(receiptPath, message, tick);
    return static_cast<int>(message.wParam);
}
