#include "meter/KeepTopmostThread.h"

#include <exception>

#include "support/uLogger.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"

namespace {

// Posted to the worker's thread: look at the z-order now.
constexpr UINT WM_KEEPTOPMOST_LOOK = WM_APP + 1;
// The owner's looks come at most this often: a 40 ms timer looks on every second tick, so a
// window that gets in front is passed within about 100 ms, at half the cost of every tick.
constexpr ULONGLONG OrderCheckPeriodMs = 75;

// The worker whose loop runs on this thread, for the window events' callback, which the system
// calls from the loop of the thread that set the hook.
thread_local TKeepTopmostThread* CurrentWorker = nullptr;

bool IsTopmost(HWND window) { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// The nearest visible window above a topmost one, none when it leads. Every window above a
// topmost window is topmost too; hidden ones (tooltips, menus not shown) are stepped over.
// When the window leads this is one step.
HWND VisibleWindowAbove(HWND window)
{
    for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV))
        if (IsWindowVisible(above)) return above;
    return nullptr;
}

}  // namespace

TKeepTopmostThread::TKeepTopmostThread(HWND AHandle)
    : FHandle(AHandle), FEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr)), FThread([this] { Execute(); })
{
}

TKeepTopmostThread::~TKeepTopmostThread()
{
    Terminate();
    WaitFor(INFINITE);
}

void TKeepTopmostThread::SetHandle(HWND Value)
{
    FHandle.store(Value);
    FRefusedAbove.store(nullptr);
    Wake();
}

void TKeepTopmostThread::SetOnTopmost(TKeepTopmostEvent Value)
{
    {
        std::lock_guard lock(FEventLock);
        FOnTopmost = std::move(Value);
    }
    FRefusedAbove.store(nullptr);
    Wake();
}

void TKeepTopmostThread::CheckOrder()
{
    const HWND watched = GetHandle();
    if (!watched || Terminated() || !IsTopmost(watched)) return;
    const ULONGLONG now = TickCount64();
    if (now - FLastOrderCheck < OrderCheckPeriodMs) return;
    FLastOrderCheck = now;
    const HWND above = VisibleWindowAbove(watched);
    if (!above) return;
    if (above == FRefusedAbove.load() && GetForegroundWindow() == FRefusedForeground.load()) return;
    Wake();
}

void TKeepTopmostThread::Terminate()
{
    FTerminated.store(true);
    Wake();
}

bool TKeepTopmostThread::WaitFor(DWORD Milliseconds)
{
    if (!FThread.joinable()) return true;
    // Without the event the worker can only be joined.
    if (FEnded && WaitForSingleObject(FEnded.get(), Milliseconds) != WAIT_OBJECT_0) return false;
    FThread.join();
    return true;
}

void TKeepTopmostThread::Wake()
{
    const DWORD thread = FThreadId.load();
    if (thread && !FLookPending.exchange(true) && !PostThreadMessageW(thread, WM_KEEPTOPMOST_LOOK, 0, 0))
        FLookPending.store(false);
}

// The system calls the hooks' callback from this thread's message loop, for foreground changes
// in every process, this one included.
void TKeepTopmostThread::Execute()
{
    try {
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue that Wake posts to
        // The foreground event, and the focus event that comes with every activation: Wine sends
        // only the latter, and only for some processes. They wake the worker early; the owner's
        // look catches what they miss.
        CurrentWorker = this;
        const auto watch = [](DWORD event) {
            return WinEventHook(
                SetWinEventHook(event, event, nullptr, ForegroundChanged, 0, 0, WINEVENT_OUTOFCONTEXT));
        };
        const WinEventHook foregroundHook = watch(EVENT_SYSTEM_FOREGROUND);
        const WinEventHook focusHook = watch(EVENT_OBJECT_FOCUS);
        FThreadId.store(GetCurrentThreadId());
        Look();  // a handle given before the queue existed
        while (!Terminated() && GetMessageW(&msg, nullptr, 0, 0) > 0 && !Terminated()) {
            if (!msg.hwnd && msg.message == WM_KEEPTOPMOST_LOOK) {
                FLookPending.store(false);
                Look();
            } else {
                DispatchMessageW(&msg);
            }
        }
    } catch (const std::exception& e) {
        Logger().Error(L"Error TKeepTopmostThread: " + ExceptionMessage(e));
    } catch (...) {
        Logger().Error(L"Error TKeepTopmostThread: unknown failure");
    }
    CurrentWorker = nullptr;
    if (FEnded) SetEvent(FEnded.get());
}

// Nothing may leave the callback: a failure ends the worker, as one of its own loop would.
void CALLBACK TKeepTopmostThread::ForegroundChanged(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD)
{
    if (!CurrentWorker || CurrentWorker->Terminated()) return;
    try {
        CurrentWorker->Look();
    } catch (const std::exception& e) {
        Logger().Error(L"Error TKeepTopmostThread: " + ExceptionMessage(e));
        PostQuitMessage(0);
    } catch (...) {
        Logger().Error(L"Error TKeepTopmostThread: unknown failure");
        PostQuitMessage(0);
    }
}

void TKeepTopmostThread::Look()
{
    const HWND watched = GetHandle();
    if (!watched || Terminated() || !IsTopmost(watched)) return;
    if (const HWND above = VisibleWindowAbove(watched)) DoTopmost(above);
}

void TKeepTopmostThread::DoTopmost(HWND Above)
{
    TKeepTopmostEvent handler;
    {
        std::lock_guard lock(FEventLock);
        handler = FOnTopmost;
    }
    if (!handler) return;
    bool allow = false;
    handler(*this, allow);
    if (!allow) {
        // Kept until the window above or the foreground changes (the owner answers by both).
        FRefusedForeground.store(GetForegroundWindow());
        FRefusedAbove.store(Above);
        return;
    }
    FRefusedAbove.store(nullptr);
    // Raised without activation: the user's foreground program keeps the focus.
    SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}
