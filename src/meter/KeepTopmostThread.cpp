#include "meter/KeepTopmostThread.h"

#include <exception>

#include "support/uLogger.h"
#include "base/Exception.h"
#include "base/Handles.h"

namespace {

// Posted to the worker's thread: look at the foreground now.
constexpr UINT WM_KEEPTOPMOST_LOOK = WM_APP + 1;

// The worker whose loop runs on this thread, for the window events' callback, which the system
// calls from the loop of the thread that set the hook.
thread_local TKeepTopmostThread* CurrentWorker = nullptr;

}  // namespace

TKeepTopmostThread::TKeepTopmostThread(HWND AHandle) : FHandle(AHandle), FThread([this] { Execute(); }) {}

TKeepTopmostThread::~TKeepTopmostThread()
{
    Terminate();
    WaitFor();
}

void TKeepTopmostThread::SetHandle(HWND Value)
{
    FHandle.store(Value);
    Wake();
}

void TKeepTopmostThread::SetOnTopmost(TKeepTopmostEvent Value)
{
    {
        std::lock_guard lock(FEventLock);
        FOnTopmost = std::move(Value);
    }
    Wake();
}

void TKeepTopmostThread::Terminate()
{
    FTerminated.store(true);
    Wake();
}

void TKeepTopmostThread::WaitFor()
{
    if (FThread.joinable()) FThread.join();
}

void TKeepTopmostThread::Wake()
{
    if (const DWORD thread = FThreadId.load()) PostThreadMessageW(thread, WM_KEEPTOPMOST_LOOK, 0, 0);
}

// The system calls the hook's callback from this thread's message loop, for foreground changes
// in every process, this one included.
void TKeepTopmostThread::Execute()
{
    try {
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue that Wake posts to
        // The foreground event, and the focus event that comes with every activation: Wine sends
        // only the latter. A focus move inside a window costs one more look.
        CurrentWorker = this;
        const auto watch = [](DWORD event) {
            return WinEventHook(
                SetWinEventHook(event, event, nullptr, ForegroundChanged, 0, 0, WINEVENT_OUTOFCONTEXT));
        };
        const WinEventHook foregroundHook = watch(EVENT_SYSTEM_FOREGROUND);
        const WinEventHook focusHook = watch(EVENT_OBJECT_FOCUS);
        if (!foregroundHook && !focusHook)
            Logger().Error(L"Error TKeepTopmostThread: foreground changes cannot be watched");
        FThreadId.store(GetCurrentThreadId());
        Look();  // a handle given before the queue existed
        while (!Terminated() && GetMessageW(&msg, nullptr, 0, 0) > 0 && !Terminated()) {
            if (!msg.hwnd && msg.message == WM_KEEPTOPMOST_LOOK)
                Look();
            else
                DispatchMessageW(&msg);
        }
    } catch (const std::exception& e) {
        Logger().Error(L"Error TKeepTopmostThread: " + ExceptionMessage(e));
    } catch (...) {
        Logger().Error(L"Error TKeepTopmostThread: unknown failure");
    }
    CurrentWorker = nullptr;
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
    if (GetHandle() && IsForegroundTopmost()) DoTopmost();
}

bool TKeepTopmostThread::IsForegroundTopmost() const
{
    const HWND foreground = GetForegroundWindow();
    if (!foreground) return false;
    return (GetWindowLongPtrW(foreground, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void TKeepTopmostThread::DoTopmost()
{
    TKeepTopmostEvent handler;
    {
        std::lock_guard lock(FEventLock);
        handler = FOnTopmost;
    }
    if (!handler) return;
    bool allow = false;
    handler(*this, allow);
    // Raised without activation: the user's foreground program keeps the focus.
    if (allow) SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}
