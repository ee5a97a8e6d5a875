#include "warning_window.h"

#include "clock.h"
#include "file_bytes.h"
#include "kit_paths.h"
#include "process_window.h"

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kReceiptName[] = L"receipt.txt";

}  // namespace

WarningWindow::WarningWindow() : dir_(L"warning")
{
    // The receipt path goes bare onto the command line: the temporary folder has no blanks.
    process_ = std::make_unique<ChildProcess>(KIT_REMOVAL_WARNING_WINDOW_EXE,
                                              Quoted(KIT_REMOVAL_WARNING_WINDOW_EXE) + L" " + (dir_ / kReceiptName));
    const ULONGLONG start = GetTickCount64();
    while (process_->Running() && GetTickCount64() - start < ProcessEndsBound()) {
        window_ = FindProcessWindow(process_->Id(), kWarningTitle);
        if (window_)
            return;
        Sleep(20);
    }
}

long WarningWindow::WaitForExit(DWORD timeoutMs)
{
    if (WaitForSingleObject(process_->Handle(), timeoutMs) != WAIT_OBJECT_0)
        return ChildProcess::kTimedOut;
    return process_->Wait(0);
}

bool WarningWindow::ReadReceipt(Receipt& receipt) const
{
    const std::string text = ReadBytes(dir_ / kReceiptName);
    return sscanf(text.c_str(), "%llu %lld %llu", &receipt.wParam, &receipt.lParam, &receipt.tick) == 3;
}
