#pragma once
// A small stand-in for the forms and the application object the program is written against:
// one window class per form class, hidden until shown, and one message loop.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm {
public:
    // The window class is named after the form class, as the companion and a second start
    // expect when they look for the form.
    TForm(std::wstring className, std::wstring caption);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const { return handle_; }
    const std::wstring& ClassName() const { return className_; }
    std::wstring Caption() const;
    void SetCaption(const std::wstring& caption);

    void Show();
    void Hide();
    bool Visible() const;
    // Asks the form to close: FormClose decides what happens (the main form's close ends the program).
    void Close();

protected:
    // Creates the window; derived forms call it from their constructor.
    void CreateHandle();
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void FormClose(TCloseAction& action) { (void)action; }

private:
    static LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RegisterFormClass();

    std::wstring className_;
    std::wstring caption_;
    HWND handle_ = nullptr;
};

class TApplication {
public:
    bool MainFormOnTaskBar = true;
    bool ShowMainForm = true;
    std::wstring Title;

    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Prepares COM for this thread.
    void Initialize();

    // Makes a form owned by the application; the first one becomes the main form.
    template <typename Form, typename... Args>
    Form* CreateForm(Args&&... args)
    {
        auto form = std::make_unique<Form>(std::forward<Args>(args)...);
        Form* raw = form.get();
        forms_.push_back(std::move(form));
        if (!mainForm_) mainForm_ = raw;
        return raw;
    }
    TForm* MainForm() const { return mainForm_; }

    // Runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Frees the forms (the main form last); Run's caller does this after the loop.
    void DestroyForms();

    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags);

private:
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool comInitialized_ = false;
};

TApplication& Application();
