/*
 * Runs the driver pre-installation on two worker threads while the calling thread waits. Both
 * semaphores are created before a worker starts, because the workers open them by name. The
 * watchdog comes first; the work item then copies the INFs other than the filter INF and releases
 * SYN after each copy, which is what the watchdog waits for. At its end the work item posts a
 * message to g_mainThreadId, and the two filter flags are set only when that message arrives from
 * that thread.
 */
#include "preinstall.h"

#include "bounded_text.h"
#include "driver_files.h"
#include "filter_flags.h"
#include "filter_update.h"
#include "handles.h"
#include "package_inventory.h"
#include "setup_entry.h"
#include "setup_log.h"
#include "thread_waits.h"

#include <setupapi.h>

namespace {

constexpr DWORD kCopyWaitMs = 30000;  // the watchdog's patience for each INF copy

UniqueHandle OpenNamedSemaphore(const wchar_t* name)
{
    return UniqueHandle(OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, name));
}

// Signals READY once and lets the handle go.
void ReportReady(UniqueHandle ready)
{
    ReleaseSemaphore(ready.Get(), 1, nullptr);
}

// The id is kept beside the handle for the log lines and for matching the wParam of the completion
// message.
struct StartedThread {
    UniqueHandle handle;
    DWORD id = 0;
};

// Starts one worker thread and waits until it has released READY. The failure lines name the
// thread's argument, as the log has always done.
bool StartWorker(LPTHREAD_START_ROUTINE routine, LPVOID argument, const wchar_t* argumentName,
                 StartedThread& thread)
{
    UniqueHandle ready = OpenNamedSemaphore(SEM_PRE_INSTALL_THREAD_READY);
    if (!ready) {
        // Saved before the first WriteLog, whose own system calls can replace the last error.
        const DWORD error = GetLastError();
        WriteLog(L"InstallWatchDogWorkItem OpenSemaphore failed");
        WriteLog(L"InstallWatchDogWorkItem %s fail,error code 0x%08X", argumentName, error);
        return false;
    }
    thread.handle.Reset(CreateThread(nullptr, 0, routine, argument, 0, &thread.id));
    if (!thread.handle) {
        WriteLog(L"InstallWatchDogWorkItem %s fail,error code 0x%08X", argumentName, GetLastError());
        return false;
    }
    // The thread handle is part of the wait because a worker can return before it releases READY,
    // for instance when it cannot open SYN.
    if (!WaitForReleaseOrThreadEnd(ready.Get(), thread.handle.Get())) {
        WriteLog(L"InstallWatchDogWorkItem %s thread 0x%08X ended before it was ready", argumentName, thread.id);
        return false;
    }
    return true;
}

}  // namespace

int InstallWatchDogWorkItem()
{
    if (!CopyDriverSysFiles())
        return 0;

    WriteLog(L"CreateSemaphore is ok");
    UniqueHandle syn(CreateSemaphoreW(nullptr, 0, 1, SEM_PRE_INSTALL_THREAD_SYN));
    if (!syn) {
        WriteLog(L"CreateSemaphore SEM_PRE_INSTALL_THREAD_SYN Failed");
        return 0;
    }
    // One READY semaphore serves both starts: the wait in the first StartWorker takes the
    // watchdog's release, so the count is 0 again when the work item starts.
    UniqueHandle ready(CreateSemaphoreW(nullptr, 0, 1, SEM_PRE_INSTALL_THREAD_READY));
    if (!ready) {
        WriteLog(L"CreateSemaphore SEM_PRE_INSTALL_THREAD_READY Failed");
        return 0;
    }
    // The completion message may come before this thread waits for it: it needs a queue first.
    EnsureMessageQueue();

    StartedThread watchdog;
    if (!StartWorker(PreInstallWatchDogThreadFun, &g_infFileNum, L"g_infFileNum", watchdog))
        return 0;
    WriteLog(L"PreInstall: Watchdog thread started, thread id 0x%08X", watchdog.id);

    StartedThread workItem;
    if (!StartWorker(PreInstallWorkItemThreadFun, nullptr, L"NULL", workItem))
        return 0;
    WriteLog(L"PreInstall: Workitem thread started, thread id 0x%08X", workItem.id);

    MSG message = {};
    // The work item returns without posting when an INF path does not fit or a copy fails, so the
    // end of the thread must also end this wait.
    const bool gotMessage = WaitForMessageOrThreadEnd(workItem.handle.Get(), message);
    if (gotMessage)
        WriteLog(L"PreInstall: Message 0x%02X from thread 0x%08X", message.message,
                 static_cast<unsigned>(message.wParam));
    else
        WriteLog(L"PreInstall: Workitem thread 0x%08X ended without reporting", workItem.id);
    // The workers hold SYN handles of their own, so closing these does not take the semaphore away
    // from a thread that still runs.
    syn.Reset();
    ready.Reset();

    // Without the message the flags stay as they are, but the routine still returns 1.
    if (gotMessage && message.message == WM_PRE_INSTALL_DONE && message.wParam == workItem.id) {
        WriteLog(L"Driver Install Success,Set the Filter Enable");
        EnableFilterVendorCmd(L"NeedShift", "1");
        EnableFilterVendorCmd(L"DriverState", "1");
    }
    return 1;
}

DWORD WINAPI PreInstallWatchDogThreadFun(LPVOID infCount)
{
    // Read before READY is released, while the starting thread is still waiting in StartWorker.
    const int count = *static_cast<const int*>(infCount);
    WriteLog(L"entry PreInstallWatchDogThreadFun hSemaphore");
    UniqueHandle syn = OpenNamedSemaphore(SEM_PRE_INSTALL_THREAD_SYN);
    if (!syn) {
        WriteLog(L"PreInstallWatchDogThreadFun hSemaphore failed");
        return 0;
    }
    UniqueHandle ready = OpenNamedSemaphore(SEM_PRE_INSTALL_THREAD_READY);
    if (!ready) {
        WriteLog(L"PreInstallWatchDogThreadFun OpenSemaphore failed");
        return 0;
    }
    ReportReady(std::move(ready));
    WriteLog(L"WaitCount number is 0x%02X", count);

    for (int i = 0; i < count; ++i) {
        // The timeout applies to each wait, not to the whole loop: with a count of 3 the loop can
        // last about 90 seconds.
        if (WaitForSingleObject(syn.Get(), kCopyWaitMs) != WAIT_OBJECT_0) {
            WriteLog(L"Wait Time Out");
            break;
        }
    }
    return 1;
}

DWORD WINAPI PreInstallWorkItemThreadFun(LPVOID)
{
    UniqueHandle syn = OpenNamedSemaphore(SEM_PRE_INSTALL_THREAD_SYN);
    if (!syn) {
        WriteLog(L" preinstall semaphore fail, error code 0x%08X", GetLastError());
        return 0;
    }
    UniqueHandle ready = OpenNamedSemaphore(SEM_PRE_INSTALL_THREAD_READY);
    if (!ready) {
        WriteLog(L" preinstall semaphore ready fail, error code 0x%08X", GetLastError());
        return 0;
    }
    ReportReady(std::move(ready));

    for (int i = 0; i < g_infFileNum; ++i) {
        // The filter INF is not copied here; it is handled by UpdateFilterDriver after the loop.
        if (IsFilterInf(g_infFileList[i]))
            continue;
        wchar_t infPath[MAX_PATH] = {};
        if (!JoinPath(infPath, g_driverFolderPath, g_infFileList[i]) ||
            !SetupCopyOEMInfW(infPath, nullptr, SPOST_PATH, 0, nullptr, 0, nullptr, nullptr))
            return 0;
        // At most one release is pending; a second one before the watchdog took the first is lost.
        ReleaseSemaphore(syn.Get(), 1, nullptr);
    }
    // Reached only when no copy has failed. A package without a filter INF goes straight on to the
    // completion message.
    if (const wchar_t* filterInf = FindFilterInf())
        UpdateFilterDriver(filterInf);
    PostThreadMessageW(g_mainThreadId, WM_PRE_INSTALL_DONE, GetCurrentThreadId(), 0);
    return 1;
}
