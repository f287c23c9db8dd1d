/*
 * Forms and their application loop sit on top of a small published-property registry, through
 * which every component and form exposes named text values, string lists and collections. A form
 * either creates its window or takes over a window an early window made, together with the menu
 * commands it held, then lays out its controls from their 96-DPI rectangles and sets their tab
 * order. Its window procedure routes commands, owner-draw, notification, colour and context-menu
 * messages to the windowed control they concern. The application loop pre-translates keys into
 * action shortcuts and dialog navigation, and refreshes the actions of visible forms whenever the
 * queue runs dry.
 */
#include "ui/Forms.h"

#include <commctrl.h>

#include <algorithm>

#include "base/Exception.h"
#include "base/Win32Helpers.h"
#include "ui/Actions.h"
#include "ui/BufferedPaint.h"
#include "ui/ControlLibraries.h"
#include "ui/Controls.h"
#include "ui/XTools.h"

namespace {

// Every form from construction to destruction, searched by FromHandle and ForEach; a
// function-local static, so it exists before the first form is made.
std::vector<TForm*>& LiveForms()
{
    static std::vector<TForm*> forms;
    return forms;
}

// The window class named after a form class, shared by every form of that class.
TWindowClass FormWindowClass(const std::wstring& className)
{
    // The class carries the shared form window procedure and the icon named MAINICON from the
    // program's resources.
    TWindowClass windowClass(className, BaseWindow<TForm>::WindowProc, true, 0, nullptr,
                             LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"));
    if (!windowClass.Registered()) throw Exception(L"Cannot register the window class " + className);
    return windowClass;
}

// A single fixed border with only the system-menu box; the form lays it out for its DPI.
HWND CreateFormWindow(const std::wstring& className, const std::wstring& caption, int clientWidth96,
                      int clientHeight96, TForm* form)
{
    // The 96-DPI client size is only a placeholder here; PlaceInScreenCentre later sets the real
    // frame for the form's DPI. WS_EX_CONTROLPARENT lets dialog navigation reach controls inside
    // child windows.
    const HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, className.c_str(), caption.c_str(),
                                        WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                                        clientWidth96, clientHeight96, nullptr, nullptr, GetModuleHandleW(nullptr),
                                        form);
    if (!window) throw Exception(L"Cannot create the window " + className);
    return window;
}

}  // namespace

// ---------------------------------------------------------------- published properties

template <typename Interface>
TComponentBase<Interface>::TComponentBase(std::wstring name, std::wstring className)
    : name_(std::move(name)), className_(std::move(className))
{
    // Every component publishes its name, read-only.
    PublishValue(L"Name", [this] { return name_; });
}

template <typename Interface>
const typename TComponentBase<Interface>::TProperty* TComponentBase<Interface>::Find(std::wstring_view name) const
{
    // A linear, case-insensitive search whose first match wins, so a name published twice always
    // finds the earlier entry.
    for (const auto& property : properties_)
        if (SameTextIgnoringCase(property.name, name)) return &property;
    return nullptr;
}

template <typename Interface>
std::wstring TComponentBase<Interface>::GetPropertyText(std::wstring_view name) const
{
    const TProperty* property = Find(name);
    // A missing property and one without a getter both read as an empty string.
    return property && property->get ? property->get() : std::wstring();
}

template <typename Interface>
bool TComponentBase<Interface>::SetStringProperty(std::wstring_view name, const std::wstring& value)
{
    const TProperty* property = Find(name);
    // False tells the caller that the property is unknown or has no string setter.
    if (!property || !property->setString) return false;
    property->setString(value);
    return true;
}

template <typename Interface>
TStringsProperty* TComponentBase<Interface>::StringsProperty(std::wstring_view name)
{
    const TProperty* property = Find(name);
    // Null both for an unknown name and for a property that is not a string list.
    return property ? property->strings : nullptr;
}

template <typename Interface>
TCollectionProperty* TComponentBase<Interface>::CollectionProperty(std::wstring_view name)
{
    const TProperty* property = Find(name);
    return property ? property->collection : nullptr;
}

template <typename Interface>
void TComponentBase<Interface>::PublishString(std::wstring name, std::function<std::wstring()> get,
                                              std::function<void(const std::wstring&)> set)
{
    properties_.push_back(TProperty{std::move(name), std::move(get), std::move(set)});
}

template <typename Interface>
void TComponentBase<Interface>::PublishValue(std::wstring name, std::function<std::wstring()> get)
{
    properties_.push_back(TProperty{std::move(name), std::move(get), nullptr});
}

template <typename Interface>
void TComponentBase<Interface>::PublishBool(std::wstring name, std::function<bool()> get)
{
    PublishValue(std::move(name), [get = std::move(get)] { return std::wstring(get() ? L"True" : L"False"); });
}

template <typename Interface>
void TComponentBase<Interface>::PublishInt(std::wstring name, std::function<long long()> get)
{
    PublishValue(std::move(name), [get = std::move(get)] { return std::to_wstring(get()); });
}

template <typename Interface>
void TComponentBase<Interface>::PublishStrings(std::wstring name, TStringsProperty* list)
{
    // The list is only pointed to and must outlive the component. Its text puts CRLF after every
    // line: the lines "a" and "b" read as "a\r\nb\r\n", and an empty list reads as "".
    TProperty property{std::move(name), nullptr, nullptr, list};
    property.get = [list] {
        std::wstring text;
        for (int i = 0; i < list->Count(); ++i) text += list->Get(i) + L"\r\n";
        return text;
    };
    properties_.push_back(std::move(property));
}

// The template's members are defined in this file, so both uses are instantiated here.
template class TComponentBase<TPublishedComponent>;
template class TComponentBase<TPublishedForm>;

TComponent::TComponent(TForm& owner, std::wstring name, std::wstring className)
    : TComponentBase(std::move(name), std::move(className)), owner_(owner)
{
    // The owner receives the pointer before any derived constructor has run.
    PublishInt(L"Tag", [this] { return Tag; });
    owner_.AddComponent(this);
}

// MulDiv rounds to the nearest pixel: 11 at 144 DPI is 16.5, giving 17.
int ScaleToDpi(int value96, int dpi) { return MulDiv(value96, dpi, 96); }

RECT ScaleBounds(const TBounds& b, int dpi)
{
    const int left = ScaleToDpi(b.Left, dpi), top = ScaleToDpi(b.Top, dpi);
    // Right and bottom come from the scaled left and top plus the scaled size, so a size is the
    // same wherever the control sits: Left 5, Width 5 at 144 DPI gives 8 + 8 = 16, where scaling
    // the edge 10 would give 15.
    return RECT{left, top, left + ScaleToDpi(b.Width, dpi), top + ScaleToDpi(b.Height, dpi)};
}

// ---------------------------------------------------------------- form

void THeldCommands::Release(const std::function<void(WPARAM)>& Run, const std::function<bool()>& Stop)
{
    // Commands run in arrival order until Stop says otherwise. Each is popped before it runs, so a
    // Run that re-enters the loop never repeats it. What remains is dropped, and holding ends.
    while (!commands_.empty() && !Stop()) {
        const WPARAM command = commands_.front();
        commands_.pop_front();
        Run(command);
    }
    commands_.clear();
    holding_ = false;
}

TEarlyFormWindow::TEarlyFormWindow(const std::wstring& className, const std::wstring& caption, int clientWidth96,
                                   int clientHeight96)
    : windowClass_(FormWindowClass(className))
{
    // Commands without a control window (menus, accelerators) are kept from the moment the window
    // exists until a form takes them over.
    commands_.Hold();
    // The window is made without a form pointer; until a form adopts it, this object's
    // HandleMessage answers its messages.
    AdoptWindow(CreateFormWindow(className, caption, clientWidth96, clientHeight96, nullptr));
}

TEarlyFormWindow::~TEarlyFormWindow()
{
    // Once a form has adopted the window and detached it from here, nothing is destroyed.
    if (const HWND window = Handle()) {
        DetachWindow();
        DestroyWindow(window);
    }
}

LRESULT TEarlyFormWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && lParam == 0) {
        commands_.Keep(wParam);
        return 0;
    }
    // The window cannot be closed before its form exists.
    if (message == WM_CLOSE) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The component name drops a leading T: "TMainForm" becomes "MainForm", while a class name of just
// "T" stays as it is.
TForm::TForm(std::wstring className, std::wstring caption, int clientWidth96, int clientHeight96,
             TEarlyFormWindow* early)
    : TComponentBase(className.size() > 1 && className[0] == L'T' ? className.substr(1) : className, className),
      caption_(std::move(caption)),
      clientWidth96_(clientWidth96),
      clientHeight96_(clientHeight96)
{
    PublishString(L"Caption", [this] { return Caption(); }, [this](const std::wstring& v) { SetCaption(v); });
    PublishValue(L"Color", [this] { return std::to_wstring(Color); });
    // The up-down class is needed by the spin edits.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    ControlLibraries::InitCommonControlsEx(&controls);
    HWND window = nullptr;
    // The early window is reused only if it still has a window and its class name matches
    // case-insensitively. Otherwise it keeps its window, and its destructor destroys it.
    if (early && early->Handle() && SameTextIgnoringCase(early->windowClass_.Name(), className)) {
        windowClass_ = std::move(early->windowClass_);
        heldCommands_ = std::move(early->commands_);
        window = early->Handle();
        early->DetachWindow();
        AdoptWindow(window);
        // The early window may have been created with another caption.
        SetWindowTextW(window, caption_.c_str());
    } else {
        windowClass_ = FormWindowClass(className);
        window = CreateFormWindow(className, caption_, clientWidth96, clientHeight96, this);
    }
    LiveForms().push_back(this);
    // The DPI is read from the real window; Loaded scales every control to it.
    dpi_ = WindowDpi(window);
}

TForm::~TForm()
{
    auto& forms = LiveForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (const HWND window = Handle()) {
        DetachWindow();
        DestroyWindow(window);
    }
}

void TForm::Loaded()
{
    // Components finish loading before layout, tab order and centring, so FormCreate sees controls
    // placed and ordered.
    for (TPublishedComponent* component : components_)
        if (auto* owned = dynamic_cast<TComponent*>(component)) owned->Loaded();
    ScaleTo(dpi_);
    ApplyTabOrder();
    PlaceInScreenCentre();
    AfterLoaded();
    FormCreate();
}

void TForm::ArrangeComponents(std::initializer_list<std::wstring_view> order)
{
    // The order must name every component exactly once. The count is checked first; then each
    // taken entry becomes null, so a name given twice finds nothing and throws. Names are compared
    // case-sensitively here, unlike property names.
    if (order.size() != components_.size())
        throw Exception(L"ArrangeComponents: the order names " + std::to_wstring(order.size()) +
                        L" components, the form owns " + std::to_wstring(components_.size()));
    std::vector<TPublishedComponent*> arranged;
    arranged.reserve(components_.size());
    for (std::wstring_view name : order) {
        const auto found = std::find_if(components_.begin(), components_.end(),
                                        [name](TPublishedComponent* c) { return c && c->Name() == name; });
        if (found == components_.end())
            throw Exception(L"ArrangeComponents: no component named " + std::wstring(name) + L" or named twice");
        arranged.push_back(*found);
        *found = nullptr;
    }
    components_ = std::move(arranged);
}

std::wstring TForm::Caption() const { return caption_; }

void TForm::SetCaption(const std::wstring& caption)
{
    caption_ = caption;
    if (Handle()) SetWindowTextW(Handle(), caption_.c_str());
}

void TForm::SetFontName(const std::wstring& name)
{
    fontName_ = name;
    // The cached fonts carry the old face, so everything is laid out again at the current DPI.
    ScaleTo(dpi_);
}

// Points at 96 DPI: a height of 11 pixels is 8 points.
int TForm::FontSize() const { return MulDiv(fontHeight96_, 72, 96); }

void TForm::SetFontSize(int points)
{
    // Rounded to the nearest pixel: 8 points gives 10.67, so 11.
    fontHeight96_ = MulDiv(points, 96, 72);
    ScaleTo(dpi_);
}

HFONT TForm::Font(int height96)
{
    // One font is cached for each scaled pixel height, and 0 means the form's height: 11 at 120
    // DPI is 13.75, so 14. The negative lfHeight asks for the character height rather than the
    // cell height. The handle stays valid until the next ScaleTo returns.
    const int height = Scale(height96 ? height96 : fontHeight96_);
    auto found = fonts_.find(height);
    if (found == fonts_.end()) {
        LOGFONTW font{};
        font.lfHeight = -height;
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfQuality = CLEARTYPE_QUALITY;
        lstrcpynW(font.lfFaceName, fontName_.c_str(), LF_FACESIZE);
        found = fonts_.emplace(height, GdiObject(CreateFontIndirectW(&font))).first;
    }
    return static_cast<HFONT>(found->second.get());
}

void TForm::ScaleTo(int dpi)
{
    dpi_ = dpi;
    // The old fonts stay selected in the controls until each takes its new one.
    std::map<int, GdiObject> oldFonts = std::move(fonts_);
    fonts_.clear();
    // Each control's layout asks Font again, which fills the cache for the new DPI; oldFonts is
    // destroyed only when this function returns.
    for (TControl* control : controls_) control->ApplyLayout();
    Invalidate();
}

void TForm::PlaceInScreenCentre()
{
    // The frame size is derived from the scaled client size and the window's styles, then centred
    // on the primary screen: a frame 400 wide on a screen 1920 wide gets x = 760.
    RECT frame{0, 0, Scale(clientWidth96_), Scale(clientHeight96_)};
    AdjustWindowRectEx(&frame, GetWindowLongW(Handle(), GWL_STYLE), FALSE, GetWindowLongW(Handle(), GWL_EXSTYLE));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(Handle(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::AddControl(TControl* control) { controls_.push_back(control); }

int TForm::AddTimer(TTimer* timer)
{
    timers_.push_back(timer);
    // WndProc maps a timer id back to timers_[id - 1], and timers are never removed, so every id
    // stays valid.
    return static_cast<int>(timers_.size());  // timer ids start at 1
}

void TForm::Invalidate(const RECT* area)
{
    // Without an erase; WM_ERASEBKGND is swallowed anyway, and Paint fills the whole client area.
    if (Handle()) InvalidateRect(Handle(), area, FALSE);
}

// Windowed controls follow each other in tab order: a control's parents' tab orders first,
// then its own. A run of radio buttons forms one group, so the arrow keys move within it.
void TForm::ApplyTabOrder()
{
    // The key runs from the outermost parent down: TabOrder 2 inside a panel with TabOrder 1 gives
    // {1, 2}, which sorts after {0, 5} and before {2}. A parent without a tab order contributes
    // -1, so its children sort first.
    struct Entry {
        std::vector<int> key;
        TWinControl* control;
    };
    std::vector<Entry> entries;
    for (TControl* control : controls_) {
        TWinControl* windowed = control->AsWinControl();
        // Windowed controls without a tab order keep their place in the Z-order and their styles.
        if (!windowed || control->TabOrder < 0) continue;
        std::vector<int> key;
        for (TControl* c = control; c; c = c->Parent()) key.insert(key.begin(), c->TabOrder);
        entries.push_back(Entry{std::move(key), windowed});
    }
    // A stable sort keeps creation order for equal keys.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    HWND previous = HWND_TOP;
    bool previousIsRadio = false;
    for (const Entry& entry : entries) {
        const HWND window = entry.control->Handle();
        const bool isRadio = dynamic_cast<TRadioButton*>(entry.control) != nullptr;
        LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE) | WS_TABSTOP;
        // The first radio button of a run starts a group and those after it join that group. Any
        // other control starts a group of its own, which ends the run.
        style = (isRadio && previousIsRadio) ? (style & ~WS_GROUP) : (style | WS_GROUP);
        SetWindowLongPtrW(window, GWL_STYLE, style);
        // Dialog navigation tabs in Z-order, so each window is placed right after the previous
        // one, the first at the top.
        SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = window;
        previousIsRadio = isRadio;
    }
}

// A form already on screen is only brought to the front: its show event ran when it appeared,
// and running it again would throw away what the user has entered since.
void TForm::Show()
{
    if (!Visible()) {
        FormShow();
        UpdateActions();  // hidden, the form's actions were not kept up to date
        ShowWindow(Handle(), SW_SHOW);
        // Colours may have changed while the form was hidden, and Wine repaints only the client
        // areas of the children it shows again: their frames are painted anew as well.
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        // A disabled control cannot take focus.
        if (ActiveControl && ActiveControl->Enabled()) ActiveControl->SetFocus();
    }
    // A form that is already visible is still brought to the front.
    SetForegroundWindow(Handle());
}

void TForm::Hide() { ShowWindow(Handle(), SW_HIDE); }

bool TForm::Visible() const { return Handle() && IsWindowVisible(Handle()); }

void TForm::Close()
{
    // The close handler may keep the form open (caNone) or minimise it; any other action hides it.
    // Closing the main form ends the application unless the action is caNone.
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    if (action == TCloseAction::caNone) return;
    if (Application().MainForm() == this) {
        Application().Terminate();
        return;
    }
    if (action == TCloseAction::caMinimize)
        ShowWindow(Handle(), SW_MINIMIZE);
    else
        Hide();
}

void TForm::UpdateActions()
{
    for (TActionList* list : actionLists_) list->UpdateActions();
}

void TForm::IdleUpdateActions()
{
    for (TActionList* list : actionLists_) list->IdleUpdateActions();
}

bool TForm::IdleUpdateDue() const
{
    return std::any_of(actionLists_.begin(), actionLists_.end(),
                       [](const TActionList* list) { return list->IdleUpdateDue(); });
}

bool TForm::IsShortCut(UINT virtualKey)
{
    // Shortcuts are plain keys only; GetKeyState is negative while a key is held.
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0) return false;
    for (TActionList* list : actionLists_)
        for (TAction* action : list->Actions())
            if (action->ShortCut == virtualKey) {
                // The first action bound to the key wins. Its enabled state is refreshed first,
                // because idle updates may lag; if it is disabled, the key goes on to dialog
                // processing and no later action is tried.
                action->Update();
                if (!action->Enabled()) return false;
                action->Execute();
                return true;
            }
    return false;
}

TForm* TForm::FromHandle(HWND window)
{
    for (TForm* form : LiveForms())
        if (form->Handle() == window) return form;
    return nullptr;
}

void TForm::ForEach(const std::function<void(TForm&)>& visit)
{
    // The visit works on a copy, so forms created during it are not visited and the loop's
    // iterators stay valid.
    const std::vector<TForm*> forms = LiveForms();
    for (TForm* form : forms) visit(*form);
}

TWinControl* TForm::ControlById(UINT id) const
{
    for (TControl* control : controls_)
        if (TWinControl* windowed = control->AsWinControl(); windowed && windowed->Id() == id) return windowed;
    return nullptr;
}

TWinControl* TForm::ControlByHandle(HWND window) const
{
    // HasWindow lets a part of a control, such as a combo box's drop-down list, resolve to that
    // control.
    for (TControl* control : controls_)
        if (TWinControl* windowed = control->AsWinControl(); windowed && windowed->HasWindow(window)) return windowed;
    return nullptr;
}

// Painted in one go into a buffer: the background, the form's painted controls by layer
// (panels, then pictures and frames, then texts), then copied to the screen without flicker.
void TForm::Paint()
{
    const TBufferedPaint paint(Handle());
    FormPaint();
    const GdiObject background(CreateSolidBrush(Color));
    FillRect(paint.Dc(), &paint.Client(), static_cast<HBRUSH>(background.get()));
    // Windowed controls have layer -1 and are never painted here. Within a layer, controls are
    // drawn in the order they were added, and only each control's own visible flag is checked.
    for (int layer = 0; layer <= 2; ++layer)
        for (TControl* control : controls_)
            if (control->PaintLayer() == layer && control->Visible()) control->Paint(paint.Dc());
}

// The new DPI's layout comes from the 96-DPI table again, never from the current sizes, so
// that moves between monitors do not drift; the suggested window rectangle is honoured.
void TForm::WMDpiChanged(WPARAM wParam, LPARAM lParam)
{
    // WM_DPICHANGED supplies the new DPI in the high word of wParam and a suggested window
    // rectangle in lParam.
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    // Controls are laid out for the new DPI before the window takes its new size.
    ScaleTo(HIWORD(wParam));
    SetWindowPos(Handle(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TForm::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    return WndProc(message, wParam, lParam);
}

LRESULT TForm::DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(Handle(), message, wParam, lParam);
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE: Close(); return 0;
    // The background is painted in Paint's buffer instead, avoiding flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_DPICHANGED: WMDpiChanged(wParam, lParam); return 0;
    case WM_TIMER:
        // Ids outside 1..count are not this form's timers and fall through to the default
        // handling.
        if (wParam >= 1 && wParam <= timers_.size()) {
            timers_[wParam - 1]->Tick();
            return 0;
        }
        break;
    case WM_COMMAND:
        // With a control window, the notification code is the high word; a window that belongs to
        // no control is ignored.
        if (lParam) {
            if (TWinControl* control = ControlByHandle(reinterpret_cast<HWND>(lParam))) control->Command(HIWORD(wParam));
        } else if (heldCommands_.Holding()) {
            heldCommands_.Keep(wParam);
        } else {
            WMCommand(wParam, lParam);
        }
        return 0;
    case WM_DRAWITEM:
        // For these messages wParam is the control id; an id that belongs to no control, or a
        // control that declines the request, gets the default handling.
        if (TWinControl* control = ControlById(static_cast<UINT>(wParam)))
            if (control->DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_MEASUREITEM:
        if (TWinControl* control = ControlById(static_cast<UINT>(wParam)))
            if (control->MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_NOTIFY: {
        auto& header = *reinterpret_cast<NMHDR*>(lParam);
        // Notifications are offered to every windowed control in turn, whatever window sent them;
        // the first to mark one handled gives the result.
        for (TControl* c : controls_)
            if (TWinControl* control = c->AsWinControl()) {
                bool handled = false;
                const LRESULT result = control->Notify(header, handled);
                if (handled) return result;
            }
        break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // lParam is the child window asking for its colours; a null brush leaves it to the default
        // handling.
        if (TWinControl* control = ControlByHandle(reinterpret_cast<HWND>(lParam)))
            if (const HBRUSH brush = control->ControlColor(reinterpret_cast<HDC>(wParam)))
                return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_CONTEXTMENU:
        if (TWinControl* control = ControlByHandle(reinterpret_cast<HWND>(wParam)); control && control->PopupMenu) {
            // Screen coordinates are signed, since monitors may lie left of or above the primary
            // one. A position of (-1, -1) means the menu was opened from the keyboard, so it opens
            // at the cursor.
            POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (at.x == -1 && at.y == -1) GetCursorPos(&at);
            control->PopupMenu->Popup(at, Handle());
            return 0;
        }
        break;
    }
    return DefaultHandler(message, wParam, lParam);
}

// ---------------------------------------------------------------- application

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    // Forms are destroyed while COM is still initialised.
    DestroyForms();
    com_.reset();
}

void TApplication::Initialize()
{
    com_.emplace();
}

bool TApplication::PreTranslate(MSG& msg)
{
    TForm* form = nullptr;
    // Messages are tied to a form through their top-level ancestor; those to any other window get
    // no pre-translation.
    if (msg.hwnd) form = TForm::FromHandle(GetAncestor(msg.hwnd, GA_ROOT));
    if (!form) return false;
    if (msg.message == WM_KEYDOWN) {
        // An open drop-down list keeps its own Enter and Esc.
        const bool droppedCombo = SendMessageW(GetParent(msg.hwnd), CB_GETDROPPEDSTATE, 0, 0) != 0 ||
                                  SendMessageW(msg.hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
        if (!droppedCombo && form->IsShortCut(static_cast<UINT>(msg.wParam))) return true;
    }
    // Dialog processing handles Tab, the arrow keys, Enter and Esc within the form, and reports
    // whether it took the message.
    return IsDialogMessageW(form->Handle(), &msg) != 0;
}

// A shortcut runs its action from here, outside any window procedure: its failure is handled
// the same way, logged, and the loop goes on.
void TApplication::Dispatch(MSG& msg)
{
    // A message whose pre-translation throws is logged and dropped, never dispatched.
    try {
        if (PreTranslate(msg)) return;
    } catch (...) {
        LogHandlerFailure(L"TApplication.IsShortCut");
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

bool TApplication::IdleWorkDue() const
{
    bool due = false;
    // Work is due only when a visible form has an idle update due; once due is true, the || skips
    // the checks for the remaining forms.
    TForm::ForEach([&](TForm& form) { due = due || (form.IdleUpdateDue() && form.Visible()); });
    return due;
}

// Only what is on screen is brought up to date: a hidden form shows no action's state (its show
// updates them all), and a menu's actions are updated when the menu opens.
void TApplication::Idle()
{
    TForm::ForEach([](TForm& form) {
        if (!form.Visible()) return;
        // A failing form is logged, and the other forms are still updated.
        try {
            form.IdleUpdateActions();
        } catch (...) {
            LogHandlerFailure(L"TApplication.Idle");
        }
    });
}

void TApplication::Run()
{
    if (ShowMainForm && mainForm_) mainForm_->Show();
    MSG msg;
    while (!terminated_) {
        // The idle step waits for the queue to run dry; with nothing due on screen it has
        // nothing to run, and the loop only waits for the next message and takes it in the same
        // call, as after every tick of a timer that changed nothing.
        if (!IdleWorkDue() || !PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Idle();
            if (terminated_) break;
            // GetMessage returns 0 for WM_QUIT and -1 on error; both end the loop.
            if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
        }
        // A WM_QUIT taken by PeekMessage ends the loop as well.
        if (msg.message == WM_QUIT) break;
        Dispatch(msg);
    }
}

void TApplication::ProcessMessages()
{
    MSG msg;
    // The queue is drained without idle updates. A WM_QUIT found here is posted again and
    // terminated_ is set, so the outer Run loop also ends.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        Dispatch(msg);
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
    // The main form went with the others, so the pointer must not outlive it.
    mainForm_ = nullptr;
}

int TApplication::MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags)
{
    // The box is modal to this thread's active window, or has no owner if there is none.
    HWND owner = GetActiveWindow();
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

TApplication& Application()
{
    static TApplication application;
    return application;
}
