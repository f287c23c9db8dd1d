#include "meter/KeepTopmostThread.h"

#include <exception>

#include "support/uLogger.h"
#include "base/Exception.h"

TKeepTopmostThread::TKeepTopmostThread(HWND AHandle) : FHandle(AHandle), FThread([this] { Execute(); }) {}

TKeepTopmostThread::~TKeepTopmostThread()
{
    Terminate();
    WaitFor();
}

void TKeepTopmostThread::SetOnTopmost(TKeepTopmostEvent Value)
{
    std::lock_guard lock(FEventLock);
    FOnTopmost = std::move(Value);
}

void TKeepTopmostThread::WaitFor()
{
    if (FThread.joinable()) FThread.join();
}

void TKeepTopmostThread::Execute()
{
    try {
        while (!Terminated()) {
            Sleep(IntervalMs);
            if (GetHandle() && IsForegroundTopmost()) DoTopmost();
        }
    } catch (const std::exception& e) {
        Logger().Error(L"Error TKeepTopmostThread: " + ExceptionMessage(e));
    } catch (...) {
        Logger().Error(L"Error TKeepTopmostThread: unknown failure");
    }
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
