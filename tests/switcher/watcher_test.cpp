// The removal-warning watcher run alone in this process, as the eject starts it, for as long as
// its patience lasts. Its lookups and pauses are seen at this program's import table and
// passed on, so the pauses are really waited; only the lookups of a warning that never shows
// get the system's "no such window" from the hook, so that no window of another test counts.
#include "quelmo_dlg.h"

#include "clock.h"
#include "import_hook.h"
#include "process.h"
#include "warning_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr long kDismissed = 10;

// What the watcher thread asked of the system: its lookups and its pauses, in order. The other
// threads of this program (the test's own waits) pass the hooks unrecorded.
class WatcherCalls {
public:
    enum Lookups { PassedOn, FindNothing };

    struct Call {
        bool lookup;        // FindWindowA; otherwise Sleep
        bool hasClass;      // a lookup with a class name
        std::string title;  // of a lookup
        bool found;         // a lookup that returned a window
        DWORD pauseMs;      // of a Sleep
        ULONGLONG ms;       // when it came in
    };

    explicit WatcherCalls(Lookups lookups) : lookups_(lookups) { active_ = this; }
    ~WatcherCalls() { active_ = nullptr; }
    WatcherCalls(const WatcherCalls&) = delete;
    WatcherCalls& operator=(const WatcherCalls&) = delete;

    bool Ready() const { return find_.Ready() && sleep_.Ready(); }

    // Starts the watcher on a thread of its own, as the eject does; the handle is the caller's.
    HANDLE StartWatcher()
    {
        HANDLE thread = CreateThread(nullptr, 0, WatchRemovalWarning, nullptr, CREATE_SUSPENDED, &watcherId_);
        started_ = NowMs();
        if (thread)
            ResumeThread(thread);
        return thread;
    }
    ULONGLONG Started() const { return started_; }

    // Read once the watcher has ended.
    const std::vector<Call>& Calls() const { return calls_; }

private:
    using FindWindowProc = HWND(WINAPI*)(LPCSTR, LPCSTR);
    using SleepProc = VOID(WINAPI*)(DWORD);

    static HWND WINAPI Find(LPCSTR className, LPCSTR title)
    {
        WatcherCalls* self = active_;
        const bool watcher = GetCurrentThreadId() == self->watcherId_;
        HWND found = nullptr;
        if (!watcher || self->lookups_ == PassedOn)
            found = reinterpret_cast<FindWindowProc>(self->find_.Original())(className, title);
        if (watcher)
            self->calls_.push_back({true, className != nullptr, title ? title : "(null)", found != nullptr, 0, NowMs()});
        return found;
    }

    static VOID WINAPI Pause(DWORD ms)
    {
        WatcherCalls* self = active_;
        if (GetCurrentThreadId() == self->watcherId_)
            self->calls_.push_back({false, false, {}, false, ms, NowMs()});
        reinterpret_cast<SleepProc>(self->sleep_.Original())(ms);
    }

    static WatcherCalls* active_;
    Lookups lookups_;
    DWORD watcherId_ = 0;
    ULONGLONG started_ = 0;
    std::vector<Call> calls_;
    ImportHook find_{"user32.dll", "FindWindowA", reinterpret_cast<void*>(Find)};
    ImportHook sleep_{"kernel32.dll", "Sleep", reinterpret_cast<void*>(Pause)};
};

WatcherCalls* WatcherCalls::active_ = nullptr;

// Every lookup looks for the warning's exact title with no class name, and every lookup that
// found nothing is followed by a pause of 10 ms before the next one.
void ExpectLookupsTenMillisecondsApart(const std::vector<WatcherCalls::Call>& calls)
{
    for (size_t i = 0; i < calls.size(); ++i) {
        const WatcherCalls::Call& call = calls[i];
        if (i % 2 == 0) {
            ASSERT_TRUE(call.lookup) << "call " << i << ": a pause where a lookup belongs";
            EXPECT_FALSE(call.hasClass) << "call " << i;
            EXPECT_EQ(call.title, "Unsafe Removal of Device") << "call " << i;
        } else {
            ASSERT_FALSE(call.lookup) << "call " << i << ": two lookups without a pause";
            EXPECT_EQ(call.pauseMs, 10u) << "call " << i;
        }
    }
}

// The warning can only show once the card has left the bus, after the door command, which the
// eject sends a second after it starts the watcher. This one shows four seconds in.
TEST(RemovalWarningWatcher, WarningThatShowsSecondsAfterTheWatcherStartedIsDismissed)
{
    constexpr DWORD kShowsAfterMs = 4000;
    WatcherCalls calls(WatcherCalls::PassedOn);
    ASSERT_TRUE(calls.Ready());
    HANDLE watcher = calls.StartWatcher();
    ASSERT_NE(watcher, nullptr);

    Sleep(kShowsAfterMs);
    ASSERT_EQ(WaitForSingleObject(watcher, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the watcher gave up before the warning showed";
    // The watcher may dismiss the window before this test sees it come up.
    WarningWindow warning;

    EXPECT_EQ(warning.WaitForExit(kHangGuardMs), kDismissed);
    WarningWindow::Receipt receipt;
    ASSERT_TRUE(warning.ReadReceipt(receipt));
    EXPECT_EQ(receipt.wParam, 10u);
    EXPECT_EQ(receipt.lParam, 1);
    EXPECT_GE(receipt.tick - calls.Started(), kShowsAfterMs);
    // Having found it, the watcher ends at once, with 0.
    ASSERT_EQ(WaitForSingleObject(watcher, kHangGuardMs), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 1;
    GetExitCodeThread(watcher, &exitCode);
    CloseHandle(watcher);
    EXPECT_EQ(exitCode, 0u);

    const std::vector<WatcherCalls::Call>& seen = calls.Calls();
    ASSERT_FALSE(seen.empty());
    ExpectLookupsTenMillisecondsApart(seen);
    for (size_t i = 0; i < seen.size(); ++i) {
        const WatcherCalls::Call& call = seen[i];
        const bool last = i + 1 == seen.size();
        EXPECT_EQ(call.found, last) << "call " << i << (last ? ": the watcher went on after its find"
                                                           : ": a window found before the warning showed");
    }
    EXPECT_TRUE(seen.back().lookup) << "the last call is the lookup that found the warning";
    EXPECT_GE(seen.back().ms - calls.Started(), kShowsAfterMs);
}

// A warning that never shows (the card went without one, or another program took it down):
// the watcher looks 3000 times, 10 ms apart, about 30 seconds in all, and then ends on its own.
TEST(RemovalWarningWatcher, WarningThatNeverShowsIsLookedForThreeThousandTimesAboutThirtySeconds)
{
    WatcherCalls calls(WatcherCalls::FindNothing);
    ASSERT_TRUE(calls.Ready());
    HANDLE watcher = calls.StartWatcher();
    ASSERT_NE(watcher, nullptr);

    // Far beyond 30 seconds: a bound on a loaded machine, not the measure.
    ASSERT_EQ(WaitForSingleObject(watcher, 180000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the watcher was still looking after three minutes";
    const ULONGLONG took = NowMs() - calls.Started();
    DWORD exitCode = 1;
    GetExitCodeThread(watcher, &exitCode);
    CloseHandle(watcher);
    EXPECT_EQ(exitCode, 0u);

    const std::vector<WatcherCalls::Call>& seen = calls.Calls();
    ExpectLookupsTenMillisecondsApart(seen);
    EXPECT_EQ(seen.size(), 6000u) << "3000 lookups, each followed by its pause";
    // Each pause was really waited: about 3000 × 10 ms, whatever the timer's rounding.
    EXPECT_GE(took, 29000u);
}

}  // namespace
