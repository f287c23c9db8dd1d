#pragma once
// WM_PAINT through an off-screen bitmap, so that a window's background and contents reach the
// screen in one copy, without flicker. Draw into Dc() during the object's life.
#include <windows.h>

#include "base/Handles.h"

class TBufferedPaint {
public:
    explicit TBufferedPaint(HWND window)
        : window_(window), screen_(BeginPaint(window, &paint_)), buffer_(CreateCompatibleDC(screen_))
    {
        GetClientRect(window, &client_);
        bitmap_.reset(CreateCompatibleBitmap(screen_, client_.right, client_.bottom));
        previous_ = SelectObject(buffer_.get(), bitmap_.get());
    }
    ~TBufferedPaint()
    {
        const RECT& r = paint_.rcPaint;
        BitBlt(screen_, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer_.get(), r.left, r.top, SRCCOPY);
        SelectObject(buffer_.get(), previous_);
        EndPaint(window_, &paint_);
    }
    TBufferedPaint(const TBufferedPaint&) = delete;
    TBufferedPaint& operator=(const TBufferedPaint&) = delete;

    HDC Dc() const { return buffer_.get(); }
    const RECT& Client() const { return client_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC screen_;
    MemoryDC buffer_;
    GdiObject bitmap_;
    HGDIOBJ previous_ = nullptr;
    RECT client_{};
};
