#include "held_pauses.h"

#include "clock.h"

#include <atomic>

HeldPauses* HeldPauses::active_ = nullptr;

namespace {

// The system's own functions, kept where a call that comes in while the hooks go away still
// finds them.
struct Originals {
    void* setTimer;
    void* createThread;
    void* sleep;
    void* sleepEx;
    void* waitForSingleObject;
    void* waitForMultipleObjects;
    void* msgWaitForMultipleObjects;
};
Originals originals;
// The thread whose calls are recorded; 0 while none is. Other threads read it to pass on.
std::atomic<DWORD> recordedThread{0};

}  // namespace

HeldPauses::HeldPauses(DWORD threadId)
    : threadId_(threadId),
      setTimer_("user32.dll", "SetTimer", reinterpret_cast<void*>(HeldSetTimer)),
      createThread_("kernel32.dll", "CreateThread", reinterpret_cast<void*>(HeldCreateThread)),
      sleep_("kernel32.dll", "Sleep", reinterpret_cast<void*>(HeldSleep)),
      sleepEx_("kernel32.dll", "SleepEx", reinterpret_cast<void*>(HeldSleepEx)),
      waitForSingleObject_("kernel32.dll", "WaitForSingleObject", reinterpret_cast<void*>(HeldWaitForSingleObject)),
      waitForMultipleObjects_("kernel32.dll", "WaitForMultipleObjects",
                              reinterpret_cast<void*>(HeldWaitForMultipleObjects)),
      msgWaitForMultipleObjects_("user32.dll", "MsgWaitForMultipleObjects",
                                 reinterpret_cast<void*>(HeldMsgWaitForMultipleObjects))
{
    originals = {setTimer_.Original(),
                 createThread_.Original(),
                 sleep_.Original(),
                 sleepEx_.Original(),
                 waitForSingleObject_.Original(),
                 waitForMultipleObjects_.Original(),
                 msgWaitForMultipleObjects_.Original()};
    active_ = this;
    recordedThread = threadId_;
}

HeldPauses::~HeldPauses()
{
    recordedThread = 0;
    active_ = nullptr;
}

bool HeldPauses::Ready() const
{
    return setTimer_.Ready() && createThread_.Ready() && sleep_.Ready();
}

std::vector<std::string> HeldPauses::Seen() const
{
    std::vector<std::string> seen;
    for (const Call& call : calls_)
        seen.push_back(call.text);
    return seen;
}

ULONGLONG HeldPauses::When(const std::string& call) const
{
    for (const Call& seen : calls_)
        if (seen.text == call)
            return seen.ms;
    return 0;
}

void HeldPauses::Record(const std::string& text)
{
    // Only the recorded thread touches the record; the object lives as long as it records.
    if (GetCurrentThreadId() == recordedThread)
        active_->calls_.push_back({text, NowMs()});
}

UINT_PTR WINAPI HeldPauses::HeldSetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    Record("SetTimer " + std::to_string(elapse));
    if (GetCurrentThreadId() == recordedThread && active_->putOff_)
        elapse = 10 * 60 * 1000;
    return reinterpret_cast<decltype(&SetTimer)>(originals.setTimer)(window, id, elapse, proc);
}

HANDLE WINAPI HeldPauses::HeldCreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD id)
{
    Record("CreateThread");
    return reinterpret_cast<decltype(&CreateThread)>(originals.createThread)(security, stack, start, parameter, flags,
                                                                             id);
}

VOID WINAPI HeldPauses::HeldSleep(DWORD ms)
{
    Record("Sleep " + std::to_string(ms));
    reinterpret_cast<decltype(&Sleep)>(originals.sleep)(ms);
}

DWORD WINAPI HeldPauses::HeldSleepEx(DWORD ms, BOOL alertable)
{
    Record("SleepEx " + std::to_string(ms));
    return reinterpret_cast<decltype(&SleepEx)>(originals.sleepEx)(ms, alertable);
}

DWORD WINAPI HeldPauses::HeldWaitForSingleObject(HANDLE object, DWORD ms)
{
    Record("WaitForSingleObject " + std::to_string(ms));
    return reinterpret_cast<decltype(&WaitForSingleObject)>(originals.waitForSingleObject)(object, ms);
}

DWORD WINAPI HeldPauses::HeldWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL all, DWORD ms)
{
    Record("WaitForMultipleObjects " + std::to_string(ms));
    return reinterpret_cast<decltype(&WaitForMultipleObjects)>(originals.waitForMultipleObjects)(
        count, objects, all, ms);
}

DWORD WINAPI HeldPauses::HeldMsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL all, DWORD ms,
                                                       DWORD wake)
{
    Record("MsgWaitForMultipleObjects " + std::to_string(ms));
    return reinterpret_cast<decltype(&MsgWaitForMultipleObjects)>(originals.msgWaitForMultipleObjects)(
        count, objects, all, ms, wake);
}
