#pragma once
// Small owning wrappers for Win32 handles. Copy is deleted, move transfers.
// COM pointers use Microsoft::WRL::ComPtr from <wrl/client.h>.
#include <windows.h>

#include <utility>

// Traits name the invalid value and how to close: struct { using Type; static Type Invalid(); static void Close(Type); }
template <typename Traits>
class UniqueHandle {
    using T = typename Traits::Type;
    static T Invalid() noexcept { return Traits::Invalid(); }

public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(T value) noexcept : value_(value) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Invalid(); }
    T release() noexcept { return std::exchange(value_, Invalid()); }
    void reset(T value = Invalid()) noexcept
    {
        if (value_ != Invalid()) Traits::Close(value_);
        value_ = value;
    }

private:
    T value_ = Invalid();
};

namespace handles_detail {
template <typename T, void (*CloseFn)(T)>
struct NullIsInvalid {
    using Type = T;
    static T Invalid() noexcept { return nullptr; }
    static void Close(T h) noexcept { CloseFn(h); }
};
inline void CloseKernel(HANDLE h) noexcept { ::CloseHandle(h); }
inline void CloseKey(HKEY h) noexcept { ::RegCloseKey(h); }
inline void DeleteGdi(HGDIOBJ h) noexcept { ::DeleteObject(h); }
inline void DeleteMemoryDC(HDC h) noexcept { ::DeleteDC(h); }
inline void Destroy(HWND h) noexcept { ::DestroyWindow(h); }
inline void Free(HMODULE h) noexcept { ::FreeLibrary(h); }
inline void DestroyMenuHandle(HMENU h) noexcept { ::DestroyMenu(h); }
inline void DestroyIconHandle(HICON h) noexcept { ::DestroyIcon(h); }
inline void Unhook(HWINEVENTHOOK h) noexcept { ::UnhookWinEvent(h); }
struct FileTraits {
    using Type = HANDLE;
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};
struct FindTraits {
    using Type = HANDLE;
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) noexcept { ::FindClose(h); }
};
}  // namespace handles_detail

using KernelHandle = UniqueHandle<handles_detail::NullIsInvalid<HANDLE, handles_detail::CloseKernel>>;  // events, threads, mutexes, processes
using FileHandle = UniqueHandle<handles_detail::FileTraits>;  // CreateFileW results
using FindFileHandle = UniqueHandle<handles_detail::FindTraits>;  // FindFirstFileW results
using RegKey = UniqueHandle<handles_detail::NullIsInvalid<HKEY, handles_detail::CloseKey>>;
using GdiObject = UniqueHandle<handles_detail::NullIsInvalid<HGDIOBJ, handles_detail::DeleteGdi>>;
using MemoryDC = UniqueHandle<handles_detail::NullIsInvalid<HDC, handles_detail::DeleteMemoryDC>>;
using WindowHandle = UniqueHandle<handles_detail::NullIsInvalid<HWND, handles_detail::Destroy>>;
using LibraryHandle = UniqueHandle<handles_detail::NullIsInvalid<HMODULE, handles_detail::Free>>;
using MenuHandle = UniqueHandle<handles_detail::NullIsInvalid<HMENU, handles_detail::DestroyMenuHandle>>;
using IconHandle = UniqueHandle<handles_detail::NullIsInvalid<HICON, handles_detail::DestroyIconHandle>>;
using WinEventHook = UniqueHandle<handles_detail::NullIsInvalid<HWINEVENTHOOK, handles_detail::Unhook>>;  // SetWinEventHook results

// A window DC obtained with GetDC (or GetWindowDC, frame included), released with ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND window, bool withFrame = false) noexcept
        : window_(window), dc_(withFrame ? ::GetWindowDC(window) : ::GetDC(window))
    {
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC()
    {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    HDC get() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC for the life of the scope.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() { ::SelectObject(dc_, previous_); }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A 32-bit top-down DIB section, the surface of every ARGB picture handed to GDI; null when the
// system refuses it. Its pixels are reached through bits.
inline GdiObject CreateArgbSection(HDC dc, int width, int height, void** bits) noexcept
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return GdiObject(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0));
}
