#include "thread_waits.h"

bool WaitForReleaseOrThreadEnd(HANDLE semaphore, HANDLE thread)
{
    // The semaphore comes first: a thread that released it and then ended still counts as ready.
    const HANDLE handles[] = {semaphore, thread};
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
}

bool WaitForMessageOrThreadEnd(HANDLE thread, MSG& message)
{
    for (;;) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return true;
        const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0)  // the thread ended; it may have posted just before
            return PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE;
        if (woken == WAIT_FAILED)
            return false;
    }
}

void EnsureMessageQueue()
{
    MSG ignored;
    PeekMessageW(&ignored, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}
