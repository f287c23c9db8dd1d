/*
 * Implements the form's controls in two kinds: painted controls (label, panel, image, shape) that
 * own no window and draw into the form's device context inside their bounds, and windowed controls
 * that wrap a system window class (list box, combo box, edit with up-down arrows, push button,
 * radio button). Every control registers with its owning form on construction and publishes named
 * properties through lambdas over its own fields, so the form layer can read or set them by name.
 * Windowed controls route their messages through a comctl32 subclass whose reference data is the
 * C++ object. They rebuild their window when a style bit cannot change on a live window, carrying
 * items, selection and z-order over. Owner-drawn combo boxes and the spin edit's arrows replace
 * the system's painting with colours derived from each control's back and text colours.
 */
#include "ui/Controls.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "base/Exception.h"
#include "ui/BufferedPaint.h"
#include "ui/ControlLibraries.h"
#include "ui/Window.h"

namespace {
// The next child-window ID, starting at 100 and taken once by each windowed control in the
// process; it is passed as the HMENU of CreateWindowExW, so notifications and WM_DRAWITEM carry it
// as the control's ID.
UINT nextControlId = 100;

// A colour part of the way from one colour to another, channel by channel.
COLORREF Between(COLORREF from, COLORREF to, int parts, int of)
{
    // Takes one 8-bit channel at the given shift and moves it parts/of of the way from a to b;
    // MulDiv rounds to the nearest value. Example: from 0x20 (32) to 0xE0 (224), 1 of 4 gives 32 +
    // MulDiv(192, 1, 4) = 32 + 48 = 80. For parts between 0 and of, the result lies between a and
    // b, so it stays within a byte.
    auto channel = [&](int shift) {
        const int a = static_cast<int>((from >> shift) & 0xFF), b = static_cast<int>((to >> shift) & 0xFF);
        return static_cast<COLORREF>(a + MulDiv(b - a, parts, of)) << shift;
    };
    // A COLORREF keeps red in the low byte, green at bit 8 and blue at bit 16; the top byte of the
    // result stays zero.
    return channel(0) | channel(8) | channel(16);
}

// A button that a control paints itself: its face, a frame unless none is given, and a small
// triangle pointing up or down in the middle.
void DrawArrowButton(HDC dc, const RECT& r, bool up, COLORREF face, std::optional<COLORREF> frame, COLORREF arrow)
{
    const GdiObject faceBrush(CreateSolidBrush(face));
    FillRect(dc, &r, static_cast<HBRUSH>(faceBrush.get()));
    if (frame) {
        const GdiObject frameBrush(CreateSolidBrush(*frame));
        FrameRect(dc, &r, static_cast<HBRUSH>(frameBrush.get()));
    }
    // Half the arrow's width is a quarter of the rectangle's shorter side, rounded, and at least
    // 2. Example: a 17x10 button gives (10 + 2) / 4 = 3, so the triangle is 6 pixels wide and 3
    // tall.
    const int half = std::max(2, static_cast<int>(std::min(r.right - r.left, r.bottom - r.top) + 2) / 4);
    // left + right - 1 over 2 picks the middle pixel of the covered columns: for left 0 and right
    // 17 that is column 8.
    const int x = static_cast<int>(r.left + r.right - 1) / 2;
    // Centres the triangle's height vertically: for top 0 and bottom 10, top = 9 / 2 - 3 / 2 = 3
    // and bottom = 6.
    const int top = static_cast<int>(r.top + r.bottom - 1) / 2 - half / 2, bottom = top + half;
    const int base = up ? bottom : top, tip = up ? top : bottom;
    const POINT points[3] = {{x - half, base}, {x + half, base}, {x, tip}};
    const GdiObject arrowBrush(CreateSolidBrush(arrow));
    const GdiObject arrowPen(CreatePen(PS_SOLID, 1, arrow));
    // The selections are declared after the brush and pen they select, so they are destroyed first
    // and put the DC's previous objects back before the brush and pen are deleted.
    const SelectedObject useBrush(dc, arrowBrush.get());
    const SelectedObject usePen(dc, arrowPen.get());
    Polygon(dc, points, 3);
}

// The outer edge of a window, so many pixels wide, in the background colour with a one-pixel
// border, where the system would draw a sunken edge or a border in its own colours.
void PaintFrame(HWND control, int width, COLORREF back, COLORREF border)
{
    RECT window{};
    GetWindowRect(control, &window);
    // A window DC's origin is the window's top-left corner, so the screen rectangle is moved to
    // start at 0,0.
    OffsetRect(&window, -window.left, -window.top);
    const WindowDC dc(control, true);
    const int saved = SaveDC(dc.get());
    // Leaves only a band `width` pixels wide along the edge: for a 100x24 window and width 2 the
    // excluded rectangle is (2, 2, 98, 22), so the fill and frame below touch only the non-client
    // edge and never the client area.
    ExcludeClipRect(dc.get(), width, width, window.right - width, window.bottom - width);
    const GdiObject backBrush(CreateSolidBrush(back));
    FillRect(dc.get(), &window, static_cast<HBRUSH>(backBrush.get()));
    const GdiObject borderBrush(CreateSolidBrush(border));
    FrameRect(dc.get(), &window, static_cast<HBRUSH>(borderBrush.get()));
    // Restores the clip region that SaveDC recorded, so the exclusion does not outlive this call
    // on the DC.
    RestoreDC(dc.get(), saved);
}
}  // namespace

// ---------------------------------------------------------------- control

TControl::TControl(TForm& owner, TControl* parent, std::wstring name, std::wstring className, TBounds bounds96)
    : TComponent(owner, std::move(name), std::move(className)), parent_(parent), bounds96_(bounds96)
{
    // The form learns of the control here, in the base constructor, so a windowed control is
    // registered before its window exists.
    owner.AddControl(this);
    // Hint is the only property here with a setter; the others read live fields and are published
    // read-only. The lambdas hold `this`, so they are usable only while the control lives. Bounds
    // are published in 96-dpi units, unscaled.
    PublishString(L"Hint", [this] { return hint_; }, [this](const std::wstring& v) { hint_ = v; });
    PublishBool(L"Enabled", [this] { return enabled_; });
    PublishBool(L"Visible", [this] { return visible_; });
    PublishInt(L"Left", [this] { return bounds96_.Left; });
    PublishInt(L"Top", [this] { return bounds96_.Top; });
    PublishInt(L"Width", [this] { return bounds96_.Width; });
    PublishInt(L"Height", [this] { return bounds96_.Height; });
    PublishInt(L"TabOrder", [this] { return TabOrder; });
}

// Scales the 96-dpi bounds to the form's dpi, lets an auto-sized control replace the size with its
// measured one, then adds the parent's own BoundsRect, recursively, so the result is in the form's
// client coordinates. Example: a scaled rect at (4, 6) inside a parent whose rect starts at (10,
// 20) ends at (14, 26).
RECT TControl::BoundsRect() const
{
    const int dpi = Owner().Dpi();
    RECT rect = ScaleBounds(bounds96_, dpi);
    if (AutoSized()) {
        const SIZE size = MeasureAutoSize();
        rect.right = rect.left + size.cx;
        rect.bottom = rect.top + size.cy;
    }
    if (parent_) {
        const RECT outer = parent_->BoundsRect();
        OffsetRect(&rect, outer.left, outer.top);
    }
    return rect;
}

// Only records the state; painted controls that show it repaint themselves, and windowed ones also
// enable their window.
void TControl::SetEnabled(bool enabled) { enabled_ = enabled; }

// Invalidates the control's area on the form, so a painted control appears or disappears at the
// next paint.
void TControl::SetVisible(bool visible)
{
    visible_ = visible;
    const RECT rect = BoundsRect();
    Owner().Invalidate(&rect);
}

HFONT TControl::ControlFont() const { return Owner().Font(FontHeight96); }

// ---------------------------------------------------------------- windowed control

TWinControl::TWinControl(TForm& owner, TControl* parent, std::wstring name, std::wstring className,
                         TBounds bounds96, const wchar_t* windowClass, DWORD style, DWORD exStyle)
    : TControl(owner, parent, std::move(name), std::move(className), bounds96),
      windowClass_(windowClass),
      exStyle_(exStyle),
      id_(nextControlId++)
{
    // The window exists once the base constructor returns, so derived constructors can send it
    // messages (item heights, the buddy, layout).
    CreateHandle(style);
}

TWinControl::~TWinControl()
{
    // handle_ is null when RecreateWindow failed to make a new window. The subclass is removed
    // before DestroyWindow, so the window's last messages go to its class procedure rather than to
    // an object being destroyed.
    if (handle_) {
        ControlLibraries::RemoveWindowSubclass(handle_, StaticSubclassProc, 0);
        DestroyWindow(handle_);
    }
}

void TWinControl::CreateHandle(DWORD style)
{
    // The window is a child of the form's handle, not of the parent control's, so its position
    // must be in form coordinates; nesting only offsets the rectangle.
    const RECT rect = BoundsRect();
    handle_ = CreateWindowExW(exStyle_, windowClass_, L"", WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, Owner().Handle(),
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id_)), GetModuleHandleW(nullptr), nullptr);
    if (!handle_) throw Exception(L"Cannot create the control " + Name());
    // Installed after CreateWindowExW returns, so messages sent during creation reach only the
    // class procedure. StaticSubclassProc casts the reference data back to this object.
    ControlLibraries::SetWindowSubclass(handle_, StaticSubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
    // FALSE: the new window needs no redraw for the font.
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), FALSE);
}

void TWinControl::RecreateWindow(DWORD style)
{
    const HWND old = handle_;
    // The sibling just above the old window; the new window is put back after it, so its z-order
    // (and with it the tab order among the form's children) is kept.
    const HWND after = GetWindow(old, GW_HWNDPREV);
    ControlLibraries::RemoveWindowSubclass(old, StaticSubclassProc, 0);
    // Carries over the tab-stop, group and disabled bits, which can be changed after creation and
    // so are not in the style argument.
    const DWORD keep = static_cast<DWORD>(GetWindowLongPtrW(old, GWL_STYLE)) & (WS_TABSTOP | WS_GROUP | WS_DISABLED);
    // Cleared before the old window goes, so that if CreateHandle throws, the destructor does not
    // destroy the old handle a second time.
    handle_ = nullptr;
    DestroyWindow(old);
    CreateHandle(style | keep);
    SetWindowPos(handle_, after ? after : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Reads the live window style, so ListStyle and OwnerDrawn follow whatever window RecreateWindow
// made last.
DWORD TWinControl::Style() const { return static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE)); }

void TWinControl::SetEnabled(bool enabled)
{
    TControl::SetEnabled(enabled);
    // The window's disabled bit set here is one of those that RecreateWindow keeps.
    EnableWindow(handle_, enabled);
}

void TWinControl::SetVisible(bool visible)
{
    TControl::SetVisible(visible);
    // SW_SHOWNA shows the window without activating it.
    ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}

// Moves and sizes the window to the current bounds and resends the form's font with redraw on;
// called again when the form's scale changes. SWP_NOZORDER keeps the order set at creation.
void TWinControl::ApplyLayout()
{
    const RECT rect = BoundsRect();
    SetWindowPos(handle_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), TRUE);
}

std::wstring TWinControl::WindowText() const
{
    const int length = GetWindowTextLengthW(handle_);
    // One more character than the text for the terminator that GetWindowTextW writes.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // Trims to the count that GetWindowTextW returns, which drops the terminator; a window without
    // text gives an empty string.
    text.resize(static_cast<size_t>(GetWindowTextW(handle_, text.data(), length + 1)));
    return text;
}

void TWinControl::SetFocus() { ::SetFocus(handle_); }

bool TWinControl::Focused() const { return GetFocus() == handle_; }

// Answers the WM_CTLCOLOR messages: sets the DC's colours and returns a brush the control keeps,
// since the system uses it after this returns. The brush is remade only when BackColor changes.
HBRUSH TWinControl::ControlColor(HDC dc)
{
    const TColorRef back = BackColor();
    if (!brush_ || brushColor_ != back) {
        brush_.reset(CreateSolidBrush(back));
        brushColor_ = back;
    }
    SetBkColor(dc, back);
    SetTextColor(dc, TextColor());
    return static_cast<HBRUSH>(brush_.get());
}

// A quarter of the way from the back colour to the text colour. Example: white on black gives 255
// + MulDiv(-255, 1, 4) = 255 - 64 = 191 in each channel, a light grey.
TColorRef TWinControl::FrameColor() const { return Between(BackColor(), TextColor(), 1, 4); }

LRESULT TWinControl::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Passes the message to the next subclass in the chain, or to the window class's procedure.
    return ControlLibraries::DefSubclassProc(handle_, message, wParam, lParam);
}

LRESULT TWinControl::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A mouse press is reported to OnMouseDown but not consumed: the default processing below
    // still runs.
    if ((message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) && OnMouseDown) {
        const TMouseButton button = message == WM_LBUTTONDOWN   ? TMouseButton::mbLeft
                                    : message == WM_RBUTTONDOWN ? TMouseButton::mbRight
                                                                : TMouseButton::mbMiddle;
        // The coordinates go through short, so positions left of or above the client area keep
        // their minus sign.
        OnMouseDown(button, static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)),
                    static_cast<short>(HIWORD(lParam)));
    }
    return DefaultProc(message, wParam, lParam);
}

LRESULT CALLBACK TWinControl::StaticSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR data)
{
    // The reference data is the TWinControl that CreateHandle installed.
    auto* self = reinterpret_cast<TWinControl*>(data);
    try {
        return self->SubclassProc(message, wParam, lParam);
    } catch (...) {
        LogHandlerFailure(L"TWinControl.WndProc");
    }
    return ControlLibraries::DefSubclassProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------- painted controls

TLabel::TLabel(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, std::wstring caption)
    : TControl(owner, parent, std::move(name), L"TLabel", bounds96), caption_(std::move(caption))
{
    // The setter goes through SetCaption, so the label's area is repainted.
    PublishString(L"Caption", [this] { return caption_; }, [this](const std::wstring& v) { SetCaption(v); });
}

void TLabel::SetCaption(const std::wstring& caption)
{
    // The rectangle before and after the change are joined, so an auto-sized label that shrinks
    // also erases the old text: going from "Settings" to "OK", the union still covers the longer
    // width.
    RECT before = BoundsRect();
    caption_ = caption;
    RECT after = BoundsRect();
    UnionRect(&before, &before, &after);
    Owner().Invalidate(&before);
}

// A painted control has no window to disable, so it repaints itself to show the greyed text.
void TLabel::SetEnabled(bool enabled)
{
    TControl::SetEnabled(enabled);
    const RECT rect = BoundsRect();
    Owner().Invalidate(&rect);
}

SIZE TLabel::MeasureAutoSize() const
{
    // Measures with a screen DC and the control's own font; DT_CALCRECT only computes the
    // rectangle. With DT_SINGLELINE the height is one line; an empty caption gives zero width.
    const WindowDC screen(nullptr);
    const SelectedObject font(screen.get(), ControlFont());
    RECT rect{};
    DrawTextW(screen.get(), caption_.c_str(), static_cast<int>(caption_.size()), &rect,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void TLabel::Paint(HDC dc)
{
    RECT rect = BoundsRect();
    const SelectedObject font(dc, ControlFont());
    SetBkMode(dc, TRANSPARENT);
    // Disabled labels use the system's grey; otherwise the label's own colour, or the form's when
    // the label sets none.
    SetTextColor(dc, Enabled() ? FontColor.value_or(Owner().FontColor) : GetSysColor(COLOR_GRAYTEXT));
    // DT_NOCLIP lets text wider than the bounds draw on, and the transparent background leaves
    // what lies beneath visible around the glyphs.
    UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP;
    if (CentredBothWays) format |= DT_CENTER | DT_VCENTER;
    DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &rect, format);
}

TPanel::TPanel(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96)
    : TControl(owner, parent, std::move(name), L"TPanel", bounds96)
{
    // Caption reads as empty and ignores any value set, so a Caption given for a panel changes
    // nothing.
    PublishString(L"Caption", [] { return std::wstring(); }, [](const std::wstring&) {});
}

void TPanel::Paint(HDC dc)
{
    const RECT rect = BoundsRect();
    // A panel is only a fill in the form's colour over its bounds.
    const GdiObject brush(CreateSolidBrush(Owner().Color));
    FillRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
}

TImage::TImage(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, const wchar_t* resourceName)
    : TControl(owner, parent, std::move(name), L"TImage", bounds96), picture_(LoadPngResource(resourceName))
{
}

void TImage::Paint(HDC dc)
{
    // A resource that did not load leaves picture_ null and the image draws nothing.
    if (!picture_) return;
    const RECT rect = BoundsRect();
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    const int width = static_cast<int>(picture_->GetWidth()), height = static_cast<int>(picture_->GetHeight());
    // With Stretch the picture fills the bounds; otherwise it keeps its own pixel size scaled by
    // the form, from the bounds' top-left corner.
    const Gdiplus::Rect target = Stretch ? Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top)
                                         : Gdiplus::Rect(rect.left, rect.top, Owner().Scale(width), Owner().Scale(height));
    graphics.DrawImage(picture_.get(), target, 0, 0, width, height, Gdiplus::UnitPixel);
}

TShape::TShape(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, TColorRef penColor)
    : TControl(owner, parent, std::move(name), L"TShape", bounds96), PenColor(penColor)
{
}

void TShape::Paint(HDC dc)
{
    const RECT rect = BoundsRect();
    const GdiObject pen(CreatePen(PS_SOLID, 1, PenColor));
    const SelectedObject selectedPen(dc, pen.get());
    // The null brush makes Rectangle draw only the outline in the pen's colour.
    const SelectedObject selectedBrush(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

// ---------------------------------------------------------------- lists

int TWindowStrings::Count() const
{
    // Message picks the list-box or combo-box form of each message; items_ is built with false in
    // TListBox and true in TComboBox.
    return static_cast<int>(SendMessageW(control_.Handle(), Message(LB_GETCOUNT, CB_GETCOUNT), 0, 0));
}

std::wstring TWindowStrings::Get(int index) const
{
    const LRESULT length = SendMessageW(control_.Handle(), Message(LB_GETTEXTLEN, CB_GETLBTEXTLEN), index, 0);
    // A negative length is the error answer for an index out of range, which reads as an empty
    // text.
    if (length < 0) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(control_.Handle(), Message(LB_GETTEXT, CB_GETLBTEXT), index, reinterpret_cast<LPARAM>(text.data()));
    // Drops the terminator that the get-text message wrote into the extra character.
    text.resize(static_cast<size_t>(length));
    return text;
}

// No message replaces an item's text, so the item is deleted and a new one inserted at the same
// index. Its item data is reattached, and the selection restored when it was this item, since
// deleting the selected item clears the selection. Indexes out of range do nothing.
void TWindowStrings::Set(int index, const std::wstring& text)
{
    if (index < 0 || index >= Count()) return;
    const HWND window = control_.Handle();
    const LPARAM object = Object(index);
    const LRESULT selected = SendMessageW(window, Message(LB_GETCURSEL, CB_GETCURSEL), 0, 0);
    SendMessageW(window, Message(LB_DELETESTRING, CB_DELETESTRING), index, 0);
    SendMessageW(window, Message(LB_INSERTSTRING, CB_INSERTSTRING), index, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(window, Message(LB_SETITEMDATA, CB_SETITEMDATA), index, object);
    if (selected == index) SendMessageW(window, Message(LB_SETCURSEL, CB_SETCURSEL), index, 0);
}

int TWindowStrings::Add(const std::wstring& text, LPARAM object)
{
    const HWND window = control_.Handle();
    const int index = static_cast<int>(
        SendMessageW(window, Message(LB_ADDSTRING, CB_ADDSTRING), 0, reinterpret_cast<LPARAM>(text.c_str())));
    // The add message answers the new index or a negative error; item data is attached only when
    // the item was added.
    if (index >= 0) SendMessageW(window, Message(LB_SETITEMDATA, CB_SETITEMDATA), index, object);
    return index;
}

void TWindowStrings::Clear() { SendMessageW(control_.Handle(), Message(LB_RESETCONTENT, CB_RESETCONTENT), 0, 0); }

void TWindowStrings::Delete(int index)
{
    SendMessageW(control_.Handle(), Message(LB_DELETESTRING, CB_DELETESTRING), index, 0);
}

LPARAM TWindowStrings::Object(int index) const
{
    return SendMessageW(control_.Handle(), Message(LB_GETITEMDATA, CB_GETITEMDATA), index, 0);
}

namespace {
// LBS_NOINTEGRALHEIGHT keeps the exact height from the bounds instead of rounding it to whole
// items; LBS_HASSTRINGS makes owner-drawn lists still store the texts that Get reads back;
// LBS_NOTIFY makes the list send selection and double-click notifications.
constexpr DWORD ListBoxStyle = WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
// A drop-down list has no edit field, so the selection is its only value.
constexpr DWORD ComboBoxStyle = WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
}  // namespace

TListBox::TListBox(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, int itemHeight96, bool border)
    : TWinControl(owner, parent, std::move(name), L"TListBox", bounds96, L"LISTBOX",
                  ListBoxStyle | LBS_OWNERDRAWFIXED | (border ? WS_BORDER : 0)),
      items_(*this, false),
      itemHeight96_(itemHeight96)
{
    // The items are published as a list of lines, so the list's texts can be read and set by
    // index.
    PublishStrings(L"Items", &items_);
    PublishInt(L"ItemHeight", [this] { return itemHeight96_; });
    PublishInt(L"ItemIndex", [this] { return ItemIndex(); });
    // Sets the owner-drawn item height, which CreateHandle does not.
    ApplyLayout();
}

// Answers -1 when nothing is selected.
int TListBox::ItemIndex() const { return static_cast<int>(SendMessageW(Handle(), LB_GETCURSEL, 0, 0)); }
void TListBox::SetItemIndex(int index) { SendMessageW(Handle(), LB_SETCURSEL, index, 0); }

TListStyle TListBox::ListStyle() const
{
    return (Style() & LBS_OWNERDRAWFIXED) ? TListStyle::OwnerDrawFixed : TListStyle::Standard;
}

// The owner-draw style cannot be changed on a live list box, so the window is rebuilt. Texts, item
// data and the selection are copied out first because they vanish with the old window, and
// WS_BORDER is kept; a saved selection of -1 restores none.
void TListBox::SetListStyle(TListStyle style)
{
    if (style == ListStyle()) return;
    std::vector<std::pair<std::wstring, LPARAM>> saved;
    for (int i = 0; i < items_.Count(); ++i) saved.emplace_back(items_.Get(i), items_.Object(i));
    const int selected = ItemIndex();
    const DWORD keep = Style() & WS_BORDER;
    RecreateWindow(ListBoxStyle | keep | (style == TListStyle::OwnerDrawFixed ? LBS_OWNERDRAWFIXED : 0));
    for (const auto& [text, object] : saved) items_.Add(text, object);
    SetItemIndex(selected);
    ApplyLayout();
}

void TListBox::ApplyLayout()
{
    TWinControl::ApplyLayout();
    // Only a fixed owner-drawn list takes a set item height; a standard one sizes items from its
    // font.
    if (ListStyle() == TListStyle::OwnerDrawFixed) SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, Owner().Scale(itemHeight96_));
}

void TListBox::Command(WORD code)
{
    if (code == LBN_DBLCLK && OnDblClick) OnDblClick();
    if (code == LBN_SELCHANGE && OnClick) OnClick();
}

bool TListBox::DrawItem(const DRAWITEMSTRUCT& item)
{
    // itemID comes as -1 when an empty list draws only its focus rectangle; that call is not
    // passed to OnDrawItem.
    if (OnDrawItem && static_cast<int>(item.itemID) >= 0)
        OnDrawItem(static_cast<int>(item.itemID), item.rcItem, item.itemState, item.hDC);
    return true;
}

bool TListBox::MeasureItem(MEASUREITEMSTRUCT& item)
{
    // The item height is the 96-dpi height scaled to the form.
    item.itemHeight = static_cast<UINT>(Owner().Scale(itemHeight96_));
    return true;
}

TComboBox::TComboBox(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, int itemHeight96)
    : TWinControl(owner, parent, std::move(name), L"TComboBox", bounds96, L"COMBOBOX",
                  ComboBoxStyle | CBS_OWNERDRAWFIXED),
      items_(*this, true),
      itemHeight96_(itemHeight96)
{
    PublishStrings(L"Items", &items_);
    PublishInt(L"ItemHeight", [this] { return itemHeight96_; });
    PublishInt(L"ItemIndex", [this] { return ItemIndex(); });
    // The dropped list is a separate window; it is subclassed so its border can be painted in the
    // control's colours.
    if (const HWND list = ListHandle())
        ControlLibraries::SetWindowSubclass(list, ListProc, 0, reinterpret_cast<DWORD_PTR>(this));
    ApplyLayout();
}

TComboBox::~TComboBox()
{
    // Runs before the base destructor destroys the combo box, and the list with it, so the
    // subclass is removed while the list still exists.
    if (const HWND list = ListHandle()) ControlLibraries::RemoveWindowSubclass(list, ListProc, 0);
}

HWND TComboBox::ListHandle() const
{
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return GetComboBoxInfo(Handle(), &info) ? info.hwndList : nullptr;
}

// The dropped list's border, which the system draws in its own colour.
LRESULT CALLBACK TComboBox::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data)
{
    // The reference data is the combo box that installed this subclass.
    const auto* self = reinterpret_cast<const TComboBox*>(data);
    try {
        // The system's frame first, for a scroll bar the list may have; then its border.
        if (message == WM_NCPAINT && self->OwnerDrawn()) {
            // The system paints its frame first, including any scroll bar; then PaintFrame paints
            // over only the outer band, one border width wide.
            const LRESULT result = ControlLibraries::DefSubclassProc(window, message, wParam, lParam);
            PaintFrame(window, GetSystemMetrics(SM_CXBORDER), self->BackColor(), self->FrameColor());
            return result;
        }
    } catch (...) {
        LogHandlerFailure(L"TComboBox.ListProc");
    }
    return ControlLibraries::DefSubclassProc(window, message, wParam, lParam);
}

int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0)); }
void TComboBox::SetItemIndex(int index) { SendMessageW(Handle(), CB_SETCURSEL, index, 0); }
bool TComboBox::OwnerDrawn() const { return (Style() & CBS_OWNERDRAWFIXED) != 0; }

// Rebuilds an owner-drawn combo box as a plain drop-down list, copying out texts, item data and
// the selection first as SetListStyle does; a combo box that is already plain is left alone, and
// there is no way back to owner drawing here.
void TComboBox::SetPlainDropDownList()
{
    if (!OwnerDrawn()) return;
    std::vector<std::pair<std::wstring, LPARAM>> saved;
    for (int i = 0; i < items_.Count(); ++i) saved.emplace_back(items_.Get(i), items_.Object(i));
    const int selected = ItemIndex();
    RecreateWindow(ComboBoxStyle);
    for (const auto& [text, object] : saved) items_.Add(text, object);
    SetItemIndex(selected);
    ApplyLayout();
}

// A combo box's height is its selection field's; the drop-down list gets room for a few items.
void TComboBox::ApplyLayout()
{
    TWinControl::ApplyLayout();
    if (OwnerDrawn()) {
        // wParam 0 sets the height of the list's items and -1 that of the selection field; both
        // take the same scaled height.
        SendMessageW(Handle(), CB_SETITEMHEIGHT, 0, Owner().Scale(itemHeight96_));
        SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Owner().Scale(itemHeight96_));
    }
}

void TComboBox::Command(WORD code)
{
    if (code == CBN_SELCHANGE && OnChange) OnChange();
}

bool TComboBox::DrawItem(const DRAWITEMSTRUCT& item)
{
    // Unlike the list box, this passes an itemID of -1 on to OnDrawItem, which is how PaintField
    // asks for an empty selection field.
    if (OnDrawItem) OnDrawItem(static_cast<int>(item.itemID), item.rcItem, item.itemState, item.hDC);
    return true;
}

bool TComboBox::MeasureItem(MEASUREITEMSTRUCT& item)
{
    item.itemHeight = static_cast<UINT>(Owner().Scale(itemHeight96_));
    return true;
}

// The dropped list is a window of its own; its colours are asked for with its handle.
bool TComboBox::HasWindow(HWND window) const
{
    // The null check keeps a null handle from matching when ListHandle cannot find the list.
    return TWinControl::HasWindow(window) || (window && window == ListHandle());
}

// The system draws the field's frame and button in its own colours: an owner-drawn field is
// painted here instead, and its entry is drawn as the system would ask for it.
LRESULT TComboBox::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OwnerDrawn()) {
        // Claiming the background as erased avoids a flash before WM_PAINT paints the whole field
        // through the buffer.
        if (message == WM_ERASEBKGND) return 1;
        if (message == WM_PAINT) {
            const TBufferedPaint paint(Handle());
            PaintField(paint.Dc(), paint.Client());
            return 0;
        }
        // WM_PRINTCLIENT asks for the same painting into a DC the sender supplies, without
        // BeginPaint.
        if (message == WM_PRINTCLIENT) {
            RECT client{};
            GetClientRect(Handle(), &client);
            PaintField(reinterpret_cast<HDC>(wParam), client);
            return 0;
        }
    }
    return TWinControl::SubclassProc(message, wParam, lParam);
}

// Paints in this order: the back colour, the arrow button without a frame, the frame around the
// whole field. It then builds the DRAWITEMSTRUCT the system would send for the field
// (ODS_COMBOBOXEDIT) and passes it to DrawItem, so OnDrawItem draws the field and the list items
// alike. The field shows selected and focused only while focused and closed; with nothing
// selected, itemID is -1 and itemData 0.
void TComboBox::PaintField(HDC dc, const RECT& client)
{
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(Handle(), &info)) return;
    const bool enabled = IsWindowEnabled(Handle()) != FALSE;
    const GdiObject back(CreateSolidBrush(BackColor()));
    FillRect(dc, &client, static_cast<HBRUSH>(back.get()));
    const bool pressed = (info.stateButton & STATE_SYSTEM_PRESSED) != 0;
    DrawArrowButton(dc, info.rcButton, false, pressed ? FrameColor() : BackColor(), std::nullopt,
                    enabled ? TextColor() : FrameColor());
    const GdiObject frame(CreateSolidBrush(FrameColor()));
    FrameRect(dc, &client, static_cast<HBRUSH>(frame.get()));

    const int index = ItemIndex();
    const bool dropped = SendMessageW(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = Id();
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_COMBOBOXEDIT | (Focused() && !dropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                     (enabled ? 0 : ODS_DISABLED);
    item.hwndItem = Handle();
    item.hDC = dc;
    item.rcItem = info.rcItem;
    item.itemData = index >= 0 ? static_cast<ULONG_PTR>(items_.Object(index)) : 0;
    DrawItem(item);
}

// ---------------------------------------------------------------- spin edit

double TSpinRange::Clamp(double value) const { return value < Min ? Min : value > Max ? Max : value; }

// Rounds to Decimals places, clamps to the range and turns a negative zero into zero. Example with
// Decimals 1: 2.46 gives 24.6, nearbyint 25 in the default rounding mode, so 2.5; -0.04 gives
// -0.0, which compares equal to 0 and becomes 0.0. Rounding comes before the clamp, so a bound
// with more places than Decimals is returned unrounded.
double TSpinRange::Normalize(double value) const
{
    const double scale = std::pow(10.0, Decimals);
    const double rounded = Clamp(std::nearbyint(value * scale) / scale);
    return rounded == 0 ? 0.0 : rounded;  // never "-0.0"
}

// Example: Min 0, Max 10, Step 0.5, Decimals 1 and value 9.8 stepped by 1 gives 10.3, clamped to
// 10.
double TSpinRange::Stepped(double value, int steps) const { return Normalize(value + steps * Step); }

std::wstring TSpinRange::Format(double value) const
{
    wchar_t text[64];
    // The C library writes '.' as the point; it is then swapped for the user's separator. Example:
    // Decimals 2, 3.14159 and separator ',' give "3,14".
    std::swprintf(text, 64, L"%.*f", Decimals, Normalize(value));
    std::wstring result = text;
    for (wchar_t& c : result)
        if (c == L'.') c = DecimalSeparator;
    return result;
}

// Strips spaces and tabs and maps the user's separator to '.'; the text must then be an optional
// leading sign, at least one digit and at most one point, which is accepted only when Decimals is
// above 0. A typed '.' is accepted too when the separator is ','. Examples with ',': "1 234,5"
// gives 1234.5; "1e3", "-" and (with Decimals 0) "2,5" give nothing. The value is neither rounded
// nor clamped here.
std::optional<double> TSpinRange::Parse(const std::wstring& text) const
{
    std::wstring plain;
    for (wchar_t c : text) {
        if (c == L' ' || c == L'\t') continue;
        plain += (c == DecimalSeparator) ? L'.' : c;
    }
    if (plain.empty()) return std::nullopt;
    bool digits = false, point = false;
    for (size_t i = 0; i < plain.size(); ++i) {
        const wchar_t c = plain[i];
        if (c >= L'0' && c <= L'9')
            digits = true;
        else if (c == L'.' && !point && Decimals > 0)
            point = true;
        else if ((c == L'-' || c == L'+') && i == 0)
            continue;
        else
            return std::nullopt;
    }
    if (!digits) return std::nullopt;
    const double value = std::wcstod(plain.c_str(), nullptr);
    // wcstod answers HUGE_VAL for a string of digits too long for a double; that is not finite and
    // is refused.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

double TSpinRange::Checked(const std::wstring& text, double previous) const
{
    const std::optional<double> value = Parse(text);
    // Text that does not parse falls back to the previous value, normalized to the range.
    return value ? Normalize(*value) : Normalize(previous);
}

wchar_t UserDecimalSeparator()
{
    wchar_t separator[8]{};
    // The user's decimal separator is taken by its first character; when the call fails or gives
    // an empty string, '.' is used.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) > 0 && separator[0]) return separator[0];
    return L'.';
}

TSpinEdit::TSpinEdit(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, TSpinRange range)
    : TWinControl(owner, parent, std::move(name), L"TJvSpinEdit", bounds96, L"EDIT", ES_RIGHT | ES_AUTOHSCROLL,
                  WS_EX_CLIENTEDGE),
      range_(range)
{
    // The separator always comes from the user's locale, whatever the given range holds.
    range_.DecimalSeparator = UserDecimalSeparator();
    // The up-down is a child of the form beside the edit, not inside it, and has no ID;
    // ApplyLayout positions it.
    upDown_ = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_HOTTRACK,
                              0, 0, 0, 0, owner.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    // Subclassed so the arrows are painted in the control's colours.
    ControlLibraries::SetWindowSubclass(upDown_, UpDownProc, 0, reinterpret_cast<DWORD_PTR>(this));
    SendMessageW(upDown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Handle()), 0);
    // With the low end 0 below the high end 100, the upper arrow gives a positive iDelta in
    // UDN_DELTAPOS; the default range runs the other way. The up-down's position itself is never
    // read.
    SendMessageW(upDown_, UDM_SETRANGE32, 0, 100);
    PublishValue(L"Value", [this] { return range_.Format(Value()); });
    // Min and max are published with std::to_wstring, six decimals and always a '.' point.
    PublishValue(L"MinValue", [this] { return std::to_wstring(range_.Min); });
    PublishValue(L"MaxValue", [this] { return std::to_wstring(range_.Max); });
    // Starts at Min when it is above zero, else at zero clamped to the range: for a range of -10
    // to -5 that is -5.
    SetValue(range_.Min > 0 ? range_.Min : 0);
    ApplyLayout();
}

TSpinEdit::~TSpinEdit()
{
    // The up-down is not a child of the edit, so destroying the edit would not take it with it.
    if (upDown_) {
        ControlLibraries::RemoveWindowSubclass(upDown_, UpDownProc, 0);
        DestroyWindow(upDown_);
    }
}

// The system draws the arrows in its own colours: they are painted here in the control's.
LRESULT CALLBACK TSpinEdit::UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR data)
{
    auto* self = reinterpret_cast<TSpinEdit*>(data);
    try {
        // The arrows paint their whole area through the buffer, so the background is not erased
        // first.
        if (message == WM_ERASEBKGND) return 1;
        if (message == WM_PAINT) {
            const TBufferedPaint paint(window);
            self->PaintArrows(paint.Dc(), paint.Client());
            return 0;
        }
        if (message == WM_PRINTCLIENT) {
            RECT client{};
            GetClientRect(window, &client);
            self->PaintArrows(reinterpret_cast<HDC>(wParam), client);
            return 0;
        }
    } catch (...) {
        LogHandlerFailure(L"TSpinEdit.UpDownProc");
    }
    return ControlLibraries::DefSubclassProc(window, message, wParam, lParam);
}

// Two buttons, the upper one stepping up; the one held down with the mouse is drawn pressed.
void TSpinEdit::PaintArrows(HDC dc, const RECT& client)
{
    // The pressed look comes from the mouse: the up-down holds the capture, the left button is
    // down, and the cursor lies over that half.
    const bool enabled = IsWindowEnabled(upDown_) != FALSE;
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(upDown_, &cursor);
    const bool holding = GetCapture() == upDown_ && GetKeyState(VK_LBUTTON) < 0;
    // Splits the client area in two: a client 22 pixels high gives middle 11, the upper button
    // rows 0 to 11 and the lower 11 to 22.
    const int middle = (client.top + client.bottom) / 2;
    for (const bool up : {true, false}) {
        const RECT half = up ? RECT{client.left, client.top, client.right, middle}
                             : RECT{client.left, middle, client.right, client.bottom};
        const bool pressed = holding && PtInRect(&half, cursor);
        DrawArrowButton(dc, half, up, pressed ? FrameColor() : BackColor(), FrameColor(),
                        enabled ? TextColor() : FrameColor());
    }
}

void TSpinEdit::SetRange(const TSpinRange& range)
{
    // The locale's separator survives the new range; the stored value is then rounded, clamped to
    // the new range and written back.
    const wchar_t separator = range_.DecimalSeparator;
    range_ = range;
    range_.DecimalSeparator = separator;
    SetValue(value_);
}

double TSpinEdit::Value() const
{
    // Prefers what is typed, when it parses, rounded and clamped; otherwise the last stored value.
    // Nothing is written back here.
    const std::optional<double> typed = range_.Parse(Text());
    return typed ? range_.Normalize(*typed) : value_;
}

void TSpinEdit::SetValue(double value)
{
    // Stores the normalized value and rewrites the edit's text; for this single-line edit the new
    // text brings an EN_CHANGE, and so OnChange.
    value_ = range_.Normalize(value);
    SetWindowTextW(Handle(), range_.Format(value_).c_str());
}

std::wstring TSpinEdit::Text() const { return WindowText(); }

void TSpinEdit::SetEnabled(bool enabled)
{
    TWinControl::SetEnabled(enabled);
    // The up-down is enabled and shown together with the edit.
    EnableWindow(upDown_, enabled);
}

void TSpinEdit::SetVisible(bool visible)
{
    TWinControl::SetVisible(visible);
    ShowWindow(upDown_, visible ? SW_SHOWNA : SW_HIDE);
}

// The arrows take the rectangle's right end, the edit the rest.
void TSpinEdit::ApplyLayout()
{
    // The base sizes the edit to the full bounds; then the edit is narrowed by the arrows' width
    // and the up-down placed in the freed strip. Example at 96 dpi: an 80-pixel-wide spin edit
    // gives a 63-pixel edit and 17 pixels of arrows at its right.
    TWinControl::ApplyLayout();
    if (!upDown_) return;
    const RECT rect = BoundsRect();
    const int arrows = Owner().Scale(17);
    SetWindowPos(Handle(), nullptr, 0, 0, rect.right - rect.left - arrows, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    // Inserting after the edit puts the up-down just below it in the z-order.
    SetWindowPos(upDown_, Handle(), rect.right - arrows, rect.top, arrows, rect.bottom - rect.top, SWP_NOACTIVATE);
}

void TSpinEdit::StepBy(int steps) { SetValue(range_.Stepped(Value(), steps)); }

void TSpinEdit::Command(WORD code)
{
    // On leaving the field, typed text is checked and written back. Example, range 0 to 10 with
    // one decimal: "12" becomes "10.0"; "abc" brings back the last value.
    if (code == EN_KILLFOCUS) SetValue(range_.Checked(Text(), value_));
    if (code == EN_CHANGE && OnChange) OnChange();
}

// The up-down's own position is not used: each click or arrow key steps the value.
LRESULT TSpinEdit::Notify(NMHDR& header, bool& handled)
{
    // Handles only UDN_DELTAPOS from this control's own up-down; anything else is left to the
    // form.
    handled = header.hwndFrom == upDown_ && header.code == UDN_DELTAPOS;
    if (!handled) return 0;
    // A nonzero answer to UDN_DELTAPOS stops the up-down from changing its position, so every
    // click or arrow key is a single step up or down.
    StepBy(reinterpret_cast<NMUPDOWN&>(header).iDelta > 0 ? 1 : -1);
    return 1;
}

LRESULT TSpinEdit::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEWHEEL) {
        // One step per wheel message, whatever the size of its delta; answering 0 keeps the edit
        // from handling it.
        StepBy(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1);
        return 0;
    }
    // The sunken edge, all that lies outside the client area, in the control's colours.
    if (message == WM_NCPAINT) {
        // The width of the sunken edge is the distance from the window's left edge to the client
        // area's left edge, both in screen coordinates.
        POINT client{0, 0};
        MapWindowPoints(Handle(), nullptr, &client, 1);
        RECT window{};
        GetWindowRect(Handle(), &window);
        // Answering 0 after painting the band keeps the system from drawing its own edge.
        PaintFrame(Handle(), static_cast<int>(client.x - window.left), BackColor(), FrameColor());
        return 0;
    }
    return TWinControl::SubclassProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- buttons

TPngBitBtn::TPngBitBtn(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, TAction& action,
                       const wchar_t* glyphResource, bool isDefault)
    : TWinControl(owner, parent, std::move(name), L"TPngBitBtn", bounds96, L"BUTTON",
                  isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
      action_(&action),
      glyph_(LoadPngResource(glyphResource))
{
    // Caption lives in the action: reading asks the action, and setting changes the action's
    // caption rather than the window's text.
    PublishString(L"Caption", [this] { return Caption(); }, [this](const std::wstring& v) {
        if (action_) action_->SetCaption(v);
    });
    ApplyLayout();
}

// Only here is the button registered with its action and given the action's caption and enabled
// state; until then its window text is empty.
void TPngBitBtn::Loaded()
{
    action_->AddClient(this);
    ActionChanged();
}

TPngBitBtn::~TPngBitBtn()
{
    if (action_) action_->RemoveClient(this);
    if (images_) ControlLibraries::ImageList_Destroy(images_);
}

std::wstring TPngBitBtn::Caption() const { return action_ ? action_->Caption() : std::wstring(); }

void TPngBitBtn::ActionChanged()
{
    // Enabled is changed only when the action's state differs from the button's.
    SetWindowTextW(Handle(), action_->Caption().c_str());
    if (action_->Enabled() != Enabled()) SetEnabled(action_->Enabled());
}

// The image list's six states: normal, hot, pressed, disabled (the greyed glyph), default, stylus hot.
void TPngBitBtn::MakeGlyphs()
{
    // Without a glyph the button shows text only and no image list is made.
    if (!glyph_) return;
    const int size = Owner().Scale(20);
    if (images_) ControlLibraries::ImageList_Destroy(images_);
    // ILC_COLOR32 without a mask: the glyphs carry their own alpha, premultiplied. Each layout
    // makes a new list at the current scale.
    images_ = ControlLibraries::ImageList_Create(size, size, ILC_COLOR32, 6, 0);
    const GdiObject normal = PremultipliedBitmap(*glyph_, size, size);
    const GdiObject greyed = PremultipliedBitmap(*glyph_, size, size, true);
    // Six entries, one per button state, all the normal glyph except index 3, the disabled state,
    // which gets the greyed one.
    for (int state = 0; state < 6; ++state)
        ControlLibraries::ImageList_Add(images_, static_cast<HBITMAP>((state == 3 ? greyed : normal).get()),
                                        nullptr);
    // The glyph sits at the button's left with a 4-pixel margin at 96 dpi, scaled.
    BUTTON_IMAGELIST list{images_, RECT{Owner().Scale(4), 0, 0, 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
    SendMessageW(Handle(), BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
}

void TPngBitBtn::ApplyLayout()
{
    TWinControl::ApplyLayout();
    MakeGlyphs();
}

void TPngBitBtn::Command(WORD code)
{
    // A click runs the action, whose handler does the work.
    if (code == BN_CLICKED && action_) action_->Execute();
}

// ---------------------------------------------------------------- radio button

TRadioButton::TRadioButton(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, std::wstring caption,
                           std::wstring className)
    : TWinControl(owner, parent, std::move(name), std::move(className), bounds96, L"BUTTON", BS_RADIOBUTTON)
{
    // The window is created with empty text, so the caption is set once it exists.
    SetWindowTextW(Handle(), caption.c_str());
    PublishString(L"Caption", [this] { return Caption(); }, [this](const std::wstring& v) { SetCaption(v); });
    PublishBool(L"Checked", [this] { return Checked(); });
}

std::wstring TRadioButton::Caption() const { return WindowText(); }

void TRadioButton::SetCaption(const std::wstring& caption) { SetWindowTextW(Handle(), caption.c_str()); }

bool TRadioButton::Checked() const { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetChecked(bool checked)
{
    // Nothing happens, and OnClick is not raised, when the state is unchanged.
    if (checked == Checked()) return;
    SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // BS_RADIOBUTTON does not check itself, so checking one button here unchecks every other radio
    // button among the form's controls with the same Parent pointer; radio buttons with no parent
    // form one group.
    if (checked)
        for (TControl* control : Owner().Controls())
            if (auto* sibling = dynamic_cast<TRadioButton*>(control); sibling && sibling != this &&
                                                                       sibling->Parent() == Parent())
                SendMessageW(sibling->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
    if (OnClick) OnClick();
}

// A click (mouse, space bar or arrow key) checks the button.
void TRadioButton::Command(WORD code)
{
    if (code == BN_CLICKED) SetChecked(true);
}

