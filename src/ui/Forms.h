#pragma once
// Our small stand-in for the form library the program is written against: components with
// published properties (the view the form localiser walks), forms laid out from a table of
// 96-DPI rectangles, and the application object with its message loop and idle step.
//
// A form's window exists from the form's constructor on, so that the controls, declared as
// members of the derived form, create their own windows as they are constructed; members
// register with the form in declaration order, which is the components' stored order.
#include <windows.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ComApartment.h"
#include "base/Handles.h"
#include "ui/Components.h"
#include "ui/Window.h"

class TForm;
class TControl;
class TWinControl;
class TActionList;
class TTimer;

using TColorRef = COLORREF;
inline constexpr TColorRef clWhite = 0xFFFFFF;
using TNotifyEvent = std::function<void()>;

// The published properties of a component, reached by name. Text getters are kept for every
// property; string properties have a setter too; list-valued ones point at their list.
template <typename Interface>
class TComponentBase : public Interface {
public:
    std::wstring Name() const override { return name_; }
    const std::wstring& ClassName() const { return className_; }
    bool IsMenuItem() const override { return false; }
    bool HasAction() const override { return false; }
    bool HasProperty(std::wstring_view name) const override { return Find(name) != nullptr; }
    std::wstring GetPropertyText(std::wstring_view name) const override;
    bool SetStringProperty(std::wstring_view name, const std::wstring& value) override;
    TStringsProperty* StringsProperty(std::wstring_view name) override;
    TCollectionProperty* CollectionProperty(std::wstring_view name) override;

protected:
    TComponentBase(std::wstring name, std::wstring className);

    struct TProperty {
        std::wstring name;
        std::function<std::wstring()> get;
        std::function<void(const std::wstring&)> setString;  // only for string properties
        TStringsProperty* strings = nullptr;
        TCollectionProperty* collection = nullptr;
    };
    void PublishString(std::wstring name, std::function<std::wstring()> get,
                       std::function<void(const std::wstring&)> set);
    void PublishValue(std::wstring name, std::function<std::wstring()> get);
    void PublishBool(std::wstring name, std::function<bool()> get);
    void PublishInt(std::wstring name, std::function<long long()> get);
    void PublishStrings(std::wstring name, TStringsProperty* list);

private:
    const TProperty* Find(std::wstring_view name) const;

    std::wstring name_;
    std::wstring className_;
    std::vector<TProperty> properties_;
};

// Every component owned by a form: created with its owner, which lists it in order.
class TComponent : public TComponentBase<TPublishedComponent> {
public:
    TComponent(TForm& owner, std::wstring name, std::wstring className);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    TForm& Owner() const { return owner_; }
    int Tag = 0;
    // Runs once every component of the form exists: links to components declared later.
    virtual void Loaded() {}

private:
    TForm& owner_;
};

// A rectangle at 96 DPI: left, top, width, height, relative to the parent control.
struct TBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TBounds&) const = default;
};
// A 96-DPI length scaled to a DPI, rounded the way MulDiv rounds.
int ScaleToDpi(int value96, int dpi);
RECT ScaleBounds(const TBounds& bounds96, int dpi);

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Commands (WM_COMMAND from no control: other programs, a menu) that reach a form's window before
// the form can carry them out, kept in their order. The early window holds them from its first
// moment and the form that takes the window over takes them with it.
class THeldCommands {
public:
    bool Holding() const { return holding_; }
    void Hold() { holding_ = true; }
    void Keep(WPARAM command) { commands_.push_back(command); }
    // Carries out the kept commands in order until none is left or Stop says so, and holds no
    // longer. A command that comes meanwhile (one waits for the user) joins the end.
    void Release(const std::function<void(WPARAM)>& Run, const std::function<bool()>& Stop);

private:
    bool holding_ = false;
    std::deque<WPARAM> commands_;
};

// A form's window made ahead of its form, as the first thing of a start: other programs find it
// by class and caption and post to it while the slow rest of the start runs, and what they post
// waits in the thread's queue for the form. A command that a wait of the start hands to the
// window meanwhile is kept, in order, for the form that takes the window over; a close is
// ignored, as the hidden form ignores it; everything else gets the default handling. A window
// that no form took over goes with this object.
class TEarlyFormWindow : public BaseWindow<TEarlyFormWindow> {
public:
    TEarlyFormWindow(const std::wstring& className, const std::wstring& caption, int clientWidth96,
                     int clientHeight96);
    ~TEarlyFormWindow();
    TEarlyFormWindow(const TEarlyFormWindow&) = delete;
    TEarlyFormWindow& operator=(const TEarlyFormWindow&) = delete;

    HWND Handle() const { return Window(); }

private:
    friend class BaseWindow<TEarlyFormWindow>;
    friend class TForm;
    static const wchar_t* WindowProcName() { return L"TEarlyFormWindow.WndProc"; }
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    TWindowClass windowClass_;
    THeldCommands commands_;
};

class TForm : public TComponentBase<TPublishedForm>, public BaseWindow<TForm> {
public:
    // The window class is named after the form class, as the companion and a second start
    // expect when they look for the form; the form's name is the class name without its "T".
    // With an early window of the same class the form takes that window over, and with it the
    // commands the window kept (HeldCommands).
    TForm(std::wstring className, std::wstring caption, int clientWidth96, int clientHeight96,
          TEarlyFormWindow* early = nullptr);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    HWND Handle() const { return Window(); }
    std::wstring Caption() const;
    void SetCaption(const std::wstring& caption);

    void Show();
    void Hide();
    bool Visible() const;
    // Asks the form to close: FormClose decides what happens (the main form's close ends the program).
    void Close();

    // Colours of the form and of its labels.
    TColorRef Color = GetSysColor(COLOR_BTNFACE);
    TColorRef FontColor = GetSysColor(COLOR_WINDOWTEXT);
    // The control that gets the focus when the form is shown.
    TWinControl* ActiveControl = nullptr;

    // Component registry.
    std::wstring FontName() const override { return fontName_; }
    void SetFontName(const std::wstring& name) override;
    int FontSize() const override;
    void SetFontSize(int points) override;
    int ComponentCount() const override { return static_cast<int>(components_.size()); }
    TPublishedComponent* Component(int index) override { return components_.at(index); }

    // Layout: the DPI the form is laid out for, and a fresh layout of every control from its
    // 96-DPI rectangle (also what a DPI change does).
    int Dpi() const { return dpi_; }
    void ScaleTo(int dpi);
    int Scale(int value96) const { return ScaleToDpi(value96, dpi_); }
    // A font of the form's face at a pixel height given at 96 DPI (0: the form's own height).
    HFONT Font(int height96 = 0);
    int FontHeight96() const { return fontHeight96_; }

    // Runs the update handlers of the form's actions.
    void UpdateActions();
    // What the application's idle step runs while the form is visible: the update handlers
    // that are due (TAction::UpdateDue), and whether there are any.
    void IdleUpdateActions();
    bool IdleUpdateDue() const;
    // Runs the enabled action whose shortcut is this key; true when one ran.
    bool IsShortCut(UINT virtualKey);

    // The live forms of the process, for the message loop.
    static TForm* FromHandle(HWND window);
    static void ForEach(const std::function<void(TForm&)>& visit);

    // Used by the components as they are constructed.
    void AddComponent(TPublishedComponent* component) { components_.push_back(component); }
    void AddControl(TControl* control);
    void AddActionList(TActionList* list) { actionLists_.push_back(list); }
    int AddTimer(TTimer* timer);
    void Invalidate(const RECT* area = nullptr);
    const std::vector<TControl*>& Controls() const { return controls_; }

protected:
    // Finishes the form once the derived form's members exist: tab order, fonts, first
    // layout, then the create event. Derived forms call it at the end of their constructor.
    void Loaded();
    // Puts the owned components in the order of the form's description, which may differ from
    // the order of the members: controls nested under their parents, then the non-visual
    // components. The localiser walks this order. Every component must be named exactly once.
    void ArrangeComponents(std::initializer_list<std::wstring_view> order);
    virtual void AfterLoaded() {}
    // The commands kept while the form holds them (from the early window's first moment when the
    // form took one over); the form releases them once it is made.
    THeldCommands& HeldCommands() { return heldCommands_; }
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormPaint() {}
    virtual void FormClose(TCloseAction& action) { (void)action; }
    // WM_COMMAND that came from no control (menus, other programs, accelerators).
    virtual void WMCommand(WPARAM wParam, LPARAM lParam) { (void)wParam, (void)lParam; }
    virtual void WMDpiChanged(WPARAM wParam, LPARAM lParam);
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam);

private:
    friend class BaseWindow<TForm>;
    static const wchar_t* WindowProcName() { return L"TForm.WndProc"; }
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void ApplyTabOrder();
    void PlaceInScreenCentre();
    TWinControl* ControlById(UINT id) const;
    TWinControl* ControlByHandle(HWND window) const;

    TWindowClass windowClass_;
    std::wstring caption_;
    std::wstring fontName_ = L"Tahoma";
    int fontHeight96_ = 11;
    int clientWidth96_, clientHeight96_;
    int dpi_ = 96;
    std::map<int, GdiObject> fonts_;
    std::vector<TPublishedComponent*> components_;
    std::vector<TControl*> controls_;
    std::vector<TActionList*> actionLists_;
    std::vector<TTimer*> timers_;
    THeldCommands heldCommands_;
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

    // Runs the message loop until Terminate; the visible forms' due action updates run whenever
    // the queue runs dry.
    void Run();
    // Handles every message waiting in the queue, then returns.
    void ProcessMessages();
    // The idle step: the due action update handlers of every visible form.
    void Idle();
    // Whether an idle step has anything to run.
    bool IdleWorkDue() const;
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Frees the forms (the main form last); Run's caller does this after the loop.
    void DestroyForms();

    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags);
    // A message box with the application's title as its caption.
    int MessageBox(const std::wstring& text, UINT flags) { return MessageBox(text, Title, flags); }

private:
    // Shortcuts and dialog keys (Tab, arrows) of our forms; true when the message was used.
    bool PreTranslate(MSG& msg);
    void Dispatch(MSG& msg);

    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    std::optional<TComApartment> com_;
};

TApplication& Application();
