#pragma once

#include "import_hook.h"

#include <windows.h>

#include <string>
#include <vector>

// The waits that the code of this program asks of the system on one thread while this object
// lives: the timers it sets, its pauses and its waits on objects, each seen at the program's
// import table and passed on, and in their order the threads it starts. What the switcher waits on is its own doing; how long the
// system then takes to come back is the machine's, so tests hold the first and bound only
// from below the second. Calls of other threads pass unrecorded.
class HeldPauses {
public:
    explicit HeldPauses(DWORD threadId = GetCurrentThreadId());
    ~HeldPauses();
    HeldPauses(const HeldPauses&) = delete;
    HeldPauses& operator=(const HeldPauses&) = delete;

    // The switcher's own ways to wait, Sleep and SetTimer, and CreateThread are held. Every other way to wait
    // that this program imports is held too; one that it does not import, it cannot call.
    bool Ready() const;
    // From now on the system's side of every timer set is ten minutes: whatever the switcher
    // does before then was not its timer's doing. The record keeps the elapse it asked for.
    void PutOffTimers() { putOff_ = true; }

    // In order: "SetTimer 1000" (the elapse), "Sleep 100", "WaitForSingleObject 5000" (the
    // time-out), "CreateThread", and so on.
    std::vector<std::string> Seen() const;
    // When the first call of the given text came in (NowMs() of tests/switcher/clock.h), or 0.
    ULONGLONG When(const std::string& call) const;

private:
    struct Call {
        std::string text;
        ULONGLONG ms;
    };
    static void Record(const std::string& text);
    static UINT_PTR WINAPI HeldSetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
    static HANDLE WINAPI HeldCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                                          LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD id);
    static VOID WINAPI HeldSleep(DWORD ms);
    static DWORD WINAPI HeldSleepEx(DWORD ms, BOOL alertable);
    static DWORD WINAPI HeldWaitForSingleObject(HANDLE object, DWORD ms);
    static DWORD WINAPI HeldWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL all, DWORD ms);
    static DWORD WINAPI HeldMsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL all, DWORD ms,
                                                      DWORD wake);

    static HeldPauses* active_;
    DWORD threadId_;
    bool putOff_ = false;
    std::vector<Call> calls_;
    ImportHook setTimer_;
    ImportHook createThread_;
    ImportHook sleep_;
    ImportHook sleepEx_;
    ImportHook waitForSingleObject_;
    ImportHook waitForMultipleObjects_;
    ImportHook msgWaitForMultipleObjects_;
};
