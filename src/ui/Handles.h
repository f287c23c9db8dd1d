/*
 * Ties each Win32 handle to one owner that frees it with the matching release call when the owner
 * is destroyed or reset. UniqueHandle takes the release function and the value meaning "no handle"
 * as template arguments, so FileHandle treats INVALID_HANDLE_VALUE as empty while the other
 * aliases treat null as empty. WindowDC and SelectedObject are scope guards that undo GetDC and
 * SelectObject when the scope ends.
 */
#pragma once
// Small owning wrappers for Win32 handles. Copy is deleted, move transfers.
// COM pointers use Microsoft::WRL::ComPtr from <wrl/client.h>.
#include <windows.h>

#include <utility>

template <typename T, auto Close, T Invalid = T{}>
class UniqueHandle {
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
    // Only the Invalid parameter counts as empty, so a null FileHandle tests true.
    explicit operator bool() const noexcept { return value_ != Invalid; }
    // Hands the value out without closing it; the caller then owns it and this owner is empty.
    T release() noexcept { return std::exchange(value_, Invalid); }
    void reset(T value = Invalid) noexcept
    {
        // An empty or moved-from owner closes nothing here.
        if (value_ != Invalid) Close(value_);
        value_ = value;
    }

private:
    T value_ = Invalid;
};

namespace handles_detail {
inline void CloseKernel(HANDLE h) noexcept { ::CloseHandle(h); }
inline void CloseKey(HKEY h) noexcept { ::RegCloseKey(h); }
inline void DeleteGdi(HGDIOBJ h) noexcept { ::DeleteObject(h); }
inline void DeleteMemoryDC(HDC h) noexcept { ::DeleteDC(h); }
inline void Destroy(HWND h) noexcept { ::DestroyWindow(h); }
inline void Free(HMODULE h) noexcept { ::FreeLibrary(h); }
inline void DestroyMenuHandle(HMENU h) noexcept { ::DestroyMenu(h); }
inline void DestroyIconHandle(HICON h) noexcept { ::DestroyIcon(h); }
inline void FreeLocal(HLOCAL h) noexcept { ::LocalFree(h); }
}  // namespace handles_detail

using KernelHandle = UniqueHandle<HANDLE, handles_detail::CloseKernel>;  // events, threads, mutexes, processes
using FileHandle = UniqueHandle<HANDLE, handles_detail::CloseKernel, INVALID_HANDLE_VALUE>;
using RegKey = UniqueHandle<HKEY, handles_detail::CloseKey>;
using GdiObject = UniqueHandle<HGDIOBJ, handles_detail::DeleteGdi>;
using MemoryDC = UniqueHandle<HDC, handles_detail::DeleteMemoryDC>;
using WindowHandle = UniqueHandle<HWND, handles_detail::Destroy>;
using LibraryHandle = UniqueHandle<HMODULE, handles_detail::Free>;
using MenuHandle = UniqueHandle<HMENU, handles_detail::DestroyMenuHandle>;
using IconHandle = UniqueHandle<HICON, handles_detail::DestroyIconHandle>;

// A window DC obtained with GetDC, released with ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC()
    {
        // GetDC may return null, and then there is nothing to release.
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
    // SelectObject's return is kept so that the DC's former object can be put back.
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    // Destructors run in reverse order of declaration, so declare this guard after the GdiObject
    // it selects. The DC then gets its former object back before DeleteObject runs on the selected
    // one.
    ~SelectedObject() { ::SelectObject(dc_, previous_); }

private:
    HDC dc_;
    HGDIOBJ previous_;
};
