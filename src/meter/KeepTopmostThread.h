#pragma once
// A worker that keeps a topmost window above other topmost windows: when a
// visible window stands above the watched one, it asks its owner whether the
// watched window should be raised again, and raises it without activating it.
//
// Another window gets in front in ways that raise no event: created topmost in
// another process (Wine reports nothing across processes), or made topmost
// without a focus change (no system reports that). So the owner looks from a
// timer it runs anyway (CheckOrder, one z-order step when the watched window
// leads, no message sent), and the worker is woken only when that look or a
// foreground or focus event finds something to do. The question and the raise
// run on the worker: a raise sends to the watched window's thread, which may be
// busy, and the owner's thread must never wait for it.
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "base/Handles.h"

class TKeepTopmostThread;

// The question to the owner, asked on the worker's thread.
using TKeepTopmostEvent = std::function<void(TKeepTopmostThread& Sender, bool& Allow)>;

class TKeepTopmostThread {
public:
    // Starts the worker at once; AHandle may be none and set later.
    explicit TKeepTopmostThread(HWND AHandle);
    ~TKeepTopmostThread();  // ends the worker and waits for it
    TKeepTopmostThread(const TKeepTopmostThread&) = delete;
    TKeepTopmostThread& operator=(const TKeepTopmostThread&) = delete;

    HWND GetHandle() const { return FHandle.load(); }
    // A topmost window may lead already: after either, the worker looks at once.
    void SetHandle(HWND Value);
    // A handler cleared here is not called again; one running on the worker runs to its end.
    void SetOnTopmost(TKeepTopmostEvent Value);

    // The owner's look, from one thread, as often as it likes (it steps up the z-order at most
    // every 75 ms): wakes the worker when a visible window stands above the watched topmost
    // window, unless the owner refused that very case already (the same window above, the same
    // foreground). Sends nothing, so it never waits for another thread.
    void CheckOrder();

    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    // Waits at most Milliseconds (INFINITE for no bound) for the worker to end; answers whether
    // it ended. A worker that did not end keeps using its object: the owner then keeps it.
    bool WaitFor(DWORD Milliseconds = INFINITE);

private:
    void Execute();
    static void CALLBACK ForegroundChanged(HWINEVENTHOOK Hook, DWORD Event, HWND Window, LONG Object, LONG Child,
                                           DWORD EventThread, DWORD Time);
    // Posts a look to the worker's loop (nothing before the loop exists; it looks then anyway).
    void Wake();
    void Look();
    void DoTopmost(HWND Above);

    std::atomic<HWND> FHandle;
    std::atomic<bool> FTerminated{false};
    std::atomic<DWORD> FThreadId{0};
    std::atomic<bool> FLookPending{false};  // one posted look at a time
    ULONGLONG FLastOrderCheck = 0;          // the owner's thread's alone
    // The case the owner last refused: asked again only when either changes.
    std::atomic<HWND> FRefusedAbove{nullptr};
    std::atomic<HWND> FRefusedForeground{nullptr};
    mutable std::mutex FEventLock;
    TKeepTopmostEvent FOnTopmost;
    KernelHandle FEnded;  // set when Execute has returned
    std::thread FThread;
};
