#include "ui/Forms.h"

#include <objbase.h>

#include "base/Exception.h"

TForm::TForm(std::wstring className, std::wstring caption)
    : className_(std::move(className)), caption_(std::move(caption))
{
}

TForm::~TForm()
{
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
}

void TForm::RegisterFormClass()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), className_.c_str(), &windowClass)) return;
    windowClass.lpfnWndProc = StaticWndProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, L"MAINICON");
    windowClass.lpszClassName = className_.c_str();
    if (!RegisterClassExW(&windowClass)) throw Exception(L"Cannot register the window class " + className_);
}

void TForm::CreateHandle()
{
    RegisterFormClass();
    handle_ = CreateWindowExW(0, className_.c_str(), caption_.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 480, 360, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!handle_) throw Exception(L"Cannot create the window " + className_);
}

std::wstring TForm::Caption() const { return caption_; }

void TForm::SetCaption(const std::wstring& caption)
{
    caption_ = caption;
    if (handle_) SetWindowTextW(handle_, caption_.c_str());
}

void TForm::Show()
{
    ShowWindow(handle_, SW_SHOW);
    SetForegroundWindow(handle_);
}

void TForm::Hide() { ShowWindow(handle_, SW_HIDE); }

bool TForm::Visible() const { return handle_ && IsWindowVisible(handle_); }

void TForm::Close()
{
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    if (action == TCloseAction::caNone) return;
    if (Application().MainForm() == this) {
        Application().Terminate();
        return;
    }
    if (action == TCloseAction::caMinimize)
        ShowWindow(handle_, SW_MINIMIZE);
    else
        Hide();
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        Close();
        return 0;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK TForm::StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TForm*>(create->lpCreateParams);
        form->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    try {
        return form->WndProc(message, wParam, lParam);
    } catch (...) {
        // A failure inside a handler must not unwind through Windows.
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    DestroyForms();
    if (comInitialized_) CoUninitialize();
}

void TApplication::Initialize()
{
    comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void TApplication::Run()
{
    if (ShowMainForm && mainForm_) mainForm_->Show();
    MSG msg;
    while (!terminated_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TApplication::Terminate()
{
    terminated_ = true;
    PostQuitMessage(0);
}

void TApplication::DestroyForms()
{
    // Secondary forms first, the main form last.
    while (!forms_.empty()) forms_.pop_back();
    mainForm_ = nullptr;
}

int TApplication::MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags)
{
    HWND owner = GetActiveWindow();
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

TApplication& Application()
{
    static TApplication application;
    return application;
}
