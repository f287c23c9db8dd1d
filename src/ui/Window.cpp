/*
 * Implements the failure logger for window-procedure edges and the owner of a window class
 * registration. A TWindowClass borrows a class that already exists, or registers its own and
 * unregisters it when destroyed or overwritten, or holds nothing when registration failed.
 */
#include "ui/Window.h"

#include <utility>

#include "base/Exception.h"
#include "support/uLogger.h"

void LogHandlerFailure(const wchar_t* where) noexcept
{
    // The outer try keeps a failing logger from leaving this noexcept function, which would end
    // the program.
    try {
        try {
            // Rethrowing the exception being handled lets the catches below sort it by type.
            throw;
        } catch (const std::exception& e) {
            Logger().Error(std::wstring(L"Error ") + where + L": " + ExceptionMessage(e));
        } catch (...) {
            Logger().Error(std::wstring(L"Error ") + where + L": unknown failure");
        }
    } catch (...) {
        // Logging itself failed; there is nowhere left to report it.
    }
}

TWindowClass::TWindowClass(const std::wstring& name, WNDPROC procedure, bool shareExisting, UINT style,
                           HBRUSH background, HICON icon)
    : name_(name)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // GetClassInfoExW only tests whether the class exists; borrowed_ keeps the destructor from
    // unregistering a class this object did not register.
    if (shareExisting && GetClassInfoExW(instance, name_.c_str(), &windowClass)) {
        borrowed_ = true;
        return;
    }
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.hIcon = icon;
    windowClass.lpszClassName = name_.c_str();
    registered_ = RegisterClassExW(&windowClass) != 0;
}

TWindowClass::~TWindowClass()
{
    if (registered_) UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr));
}

// Both flags are set to false in the source, so its destructor unregisters nothing.
TWindowClass::TWindowClass(TWindowClass&& other) noexcept
    : name_(std::move(other.name_)),
      registered_(std::exchange(other.registered_, false)),
      borrowed_(std::exchange(other.borrowed_, false))
{
}

TWindowClass& TWindowClass::operator=(TWindowClass&& other) noexcept
{
    if (this != &other) {
        // The class this object registered is released first, because its name is overwritten by
        // the move below.
        if (registered_) UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr));
        name_ = std::move(other.name_);
        registered_ = std::exchange(other.registered_, false);
        borrowed_ = std::exchange(other.borrowed_, false);
    }
    return *this;
}
