#pragma once
// A worker that keeps a topmost window above other topmost windows: every
// 100 ms, when the foreground window is topmost, it asks its owner whether the
// watched window should be raised again, and raises it without activating it.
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
    void SetHandle(HWND Value) { FHandle.store(Value); }
    void SetOnTopmost(TKeepTopmostEvent Value);

    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    void WaitFor();

    // The rounds' period.
    static constexpr DWORD IntervalMs = 100;

private:
    void Execute();
    bool IsForegroundTopmost() const;
    void DoTopmost();

    std::atomic<HWND> FHandle;
    std::atomic<bool> FTerminated{false};
    mutable std::mutex FEventLock;
    TKeepTopmostEvent FOnTopmost;
    std::thread FThread;
};
