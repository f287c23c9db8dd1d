#pragma once
// A worker that keeps a topmost window above other topmost windows: when the
// foreground window is topmost, it asks its owner whether the watched window
// should be raised again, and raises it without activating it.
//
// It looks when the system reports that the foreground or the focus changed
// (window events delivered to the worker's own message loop), and once when it
// is given a window to watch; between those it sleeps, so that a meter on
// screen for hours costs nothing here.
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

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
    void SetOnTopmost(TKeepTopmostEvent Value);

    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    void WaitFor();

private:
    void Execute();
    static void CALLBACK ForegroundChanged(HWINEVENTHOOK Hook, DWORD Event, HWND Window, LONG Object, LONG Child,
                                           DWORD EventThread, DWORD Time);
    // Posts a look to the worker's loop (nothing before the loop exists; it looks then anyway).
    void Wake();
    void Look();
    bool IsForegroundTopmost() const;
    void DoTopmost();

    std::atomic<HWND> FHandle;
    std::atomic<bool> FTerminated{false};
    std::atomic<DWORD> FThreadId{0};
    mutable std::mutex FEventLock;
    TKeepTopmostEvent FOnTopmost;
    std::thread FThread;
};
