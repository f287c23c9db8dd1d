#pragma once
// The one window base of the program: every window class we register goes through
// TWindowClass, and every window procedure we write is BaseWindow<T>::WindowProc.
//
// The object's pointer is kept from WM_NCCREATE on (passed as the create parameter), so that
// even the creation messages reach the object. Nothing escapes a window procedure: a failure
// is logged, the derived class may react to it (OnHandlerFailure), and the message gets its
// default handling.
#include <windows.h>

#include <string>

// Logs a failure caught at the edge of a window procedure, subclass procedure or callback.
// Call it only inside a catch block.
void LogHandlerFailure(const wchar_t* where) noexcept;

// A registered window class, unregistered when the owner goes. With shareExisting, a class that
// already exists (another form of the same class registered it) is used and left registered;
// otherwise registering a taken name fails (Registered() is false, GetLastError says why).
class TWindowClass {
public:
    TWindowClass() = default;
    TWindowClass(const std::wstring& name, WNDPROC procedure, bool shareExisting, UINT style = 0,
                 HBRUSH background = nullptr, HICON icon = nullptr);
    ~TWindowClass();
    TWindowClass(const TWindowClass&) = delete;
    TWindowClass& operator=(const TWindowClass&) = delete;
    TWindowClass(TWindowClass&& other) noexcept;
    TWindowClass& operator=(TWindowClass&& other) noexcept;

    const std::wstring& Name() const { return name_; }
    bool Registered() const { return registered_ || borrowed_; }

private:
    std::wstring name_;
    bool registered_ = false;
    bool borrowed_ = false;
};

template <typename T>
class BaseWindow {
public:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        T* self = nullptr;
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            self = static_cast<T*>(create->lpCreateParams);
            if (self) {
                SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
                self->BaseWindow<T>::handle_ = window;
            }
        } else {
            self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        }
        if (!self) return DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            self->BaseWindow<T>::handle_ = nullptr;
        }
        try {
            return self->HandleMessage(window, message, wParam, lParam);
        } catch (...) {
            LogHandlerFailure(T::WindowProcName());
        }
        self->OnHandlerFailure();
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND Window() const { return handle_; }

protected:
    BaseWindow() = default;
    ~BaseWindow() = default;
    // What a window does after one of its handlers failed; by default nothing more.
    void OnHandlerFailure() {}
    // Detaches the object from its window, so that later messages get default handling only.
    void DetachWindow()
    {
        if (handle_) SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        handle_ = nullptr;
    }
    // Takes over a window that was made without this object as its create parameter: from now
    // on its messages come to this object.
    void AdoptWindow(HWND window)
    {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<T*>(this)));
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BaseWindow<T>::WindowProc));
        handle_ = window;
    }

    HWND handle_ = nullptr;
};
