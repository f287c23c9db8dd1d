#pragma once
// The controls of our forms. Windowed controls are child windows of the standard classes
// (LISTBOX, COMBOBOX, EDIT with msctls_updown32, BUTTON), so that keyboard, focus and
// accessibility tools work; labels, panels, pictures and frame rectangles are painted by the
// form. Every control is placed from its 96-DPI rectangle, relative to its parent control.
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Actions.h"
#include "ui/Forms.h"
#include "ui/MouseButton.h"

using TMouseEvent = std::function<void(TMouseButton button, UINT keys, int x, int y)>;
// Owner-draw event: item index, item rectangle, owner-draw state (ODS_*), device context.
using TDrawItemEvent = std::function<void(int index, const RECT& rect, UINT state, HDC dc)>;

class TControl : public TComponent {
public:
    TControl(TForm& owner, TControl* parent, std::wstring name, std::wstring className, TBounds bounds96);

    TControl* Parent() const { return parent_; }
    TBounds Bounds96() const { return bounds96_; }
    // The control's rectangle in the form's client area at the form's DPI.
    RECT BoundsRect() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    std::wstring Hint() const { return hint_; }
    int TabOrder = -1;  // within the parent; -1 for none
    // Pixel height of the control's own font at 96 DPI; 0 for the form's font.
    int FontHeight96 = 0;
    std::optional<TColorRef> FontColor;  // default: the form's font colour
    // Places the control for the form's DPI; the form calls it for every layout.
    virtual void ApplyLayout() {}
    // Painted controls draw themselves into the form's buffer; layer orders the drawing.
    virtual void Paint(HDC dc) { (void)dc; }
    virtual int PaintLayer() const { return -1; }
    virtual TWinControl* AsWinControl() { return nullptr; }

protected:
    virtual bool AutoSized() const { return false; }
    virtual SIZE MeasureAutoSize() const { return SIZE{}; }
    HFONT ControlFont() const;

private:
    TControl* parent_;
    TBounds bounds96_;
    bool enabled_ = true;
    bool visible_ = true;
    std::wstring hint_;
};

// A child window of a standard class, subclassed so that the form sees its mouse and paint.
class TWinControl : public TControl {
public:
    TWinControl(TForm& owner, TControl* parent, std::wstring name, std::wstring className, TBounds bounds96,
                const wchar_t* windowClass, DWORD style, DWORD exStyle = 0);
    ~TWinControl() override;

    HWND Handle() const { return handle_; }
    UINT Id() const { return id_; }
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void ApplyLayout() override;
    TWinControl* AsWinControl() override { return this; }
    void SetFocus();
    bool Focused() const;
    std::wstring WindowText() const;
    // Whether the window is the control's own or one of its parts (a drop-down list).
    virtual bool HasWindow(HWND window) const { return window == handle_; }
    std::optional<TColorRef> Color;  // default: the form's colour
    TPopupMenu* PopupMenu = nullptr;
    TMouseEvent OnMouseDown;

    // Notifications the form passes on.
    virtual void Command(WORD code) { (void)code; }
    virtual bool DrawItem(const DRAWITEMSTRUCT& item) { (void)item; return false; }
    virtual bool MeasureItem(MEASUREITEMSTRUCT& item) { (void)item; return false; }
    virtual LRESULT Notify(NMHDR& header, bool& handled) { (void)header, handled = false; return 0; }
    // Background brush for WM_CTLCOLOR* (the control's own windows and their parts); null for
    // the default.
    virtual HBRUSH ControlColor(HDC dc);
    // The colours the control's own painting uses: the background, the text, and a frame
    // colour between them.
    TColorRef BackColor() const { return Color.value_or(Owner().Color); }
    TColorRef TextColor() const { return FontColor.value_or(Owner().FontColor); }
    TColorRef FrameColor() const;

protected:
    // Makes the window again with another style (items and text kept by the derived class).
    void RecreateWindow(DWORD style);
    virtual LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    DWORD Style() const;

private:
    static LRESULT CALLBACK StaticSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR id, DWORD_PTR data);
    void CreateHandle(DWORD style);

    const wchar_t* windowClass_;
    DWORD exStyle_;
    UINT id_;
    HWND handle_ = nullptr;
    GdiObject brush_;
    TColorRef brushColor_ = 0;
};

class TLabel : public TControl {
public:
    // A width and height of 0 size the label to its caption.
    TLabel(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, std::wstring caption);
    std::wstring Caption() const { return caption_; }
    void SetCaption(const std::wstring& caption);
    bool Transparent = true;
    bool CentredBothWays = false;
    void SetEnabled(bool enabled) override;
    void Paint(HDC dc) override;
    int PaintLayer() const override { return 2; }

protected:
    bool AutoSized() const override { return Bounds96().Width == 0; }
    SIZE MeasureAutoSize() const override;

private:
    std::wstring caption_;
};

class TPanel : public TControl {
public:
    TPanel(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96);
    void Paint(HDC dc) override;
    int PaintLayer() const override { return 0; }
};

// A PNG picture from the program's resources, stretched or drawn at its size.
class TImage : public TControl {
public:
    TImage(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, const wchar_t* resourceName);
    bool Stretch = false;
    bool Transparent = false;
    Gdiplus::Bitmap* Picture() const { return picture_.get(); }
    void Paint(HDC dc) override;
    int PaintLayer() const override { return 1; }

private:
    TGdiplusSession gdiplus_;
    std::unique_ptr<Gdiplus::Bitmap> picture_;
};

// The frame rectangle.
class TShape : public TControl {
public:
    TShape(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, TColorRef penColor);
    TColorRef PenColor;
    void Paint(HDC dc) override;
    int PaintLayer() const override { return 1; }
};

// The lines of a list box or combo box, read and written through the window.
class TWindowStrings : public TStringsProperty {
public:
    TWindowStrings(const TWinControl& control, bool comboBox) : control_(control), combo_(comboBox) {}
    int Count() const override;
    std::wstring Get(int index) const override;
    void Set(int index, const std::wstring& text) override;
    int Add(const std::wstring& text, LPARAM object = 0);
    void Clear();
    void Delete(int index);
    LPARAM Object(int index) const;

private:
    UINT Message(UINT listMessage, UINT comboMessage) const { return combo_ ? comboMessage : listMessage; }
    const TWinControl& control_;
    bool combo_;
};

enum class TListStyle { Standard, OwnerDrawFixed };

class TListBox : public TWinControl {
public:
    TListBox(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, int itemHeight96,
             bool border = true);
    TWindowStrings& Items() { return items_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemHeight96() const { return itemHeight96_; }
    TListStyle ListStyle() const;
    void SetListStyle(TListStyle style);
    TDrawItemEvent OnDrawItem;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnClick;

    void ApplyLayout() override;
    void Command(WORD code) override;
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    bool MeasureItem(MEASUREITEMSTRUCT& item) override;

private:
    TWindowStrings items_;
    int itemHeight96_;
};

// A drop-down list whose field is painted in the control's colours: the owner-drawn entry, a
// frame and the drop-down button's arrow; the dropped list's border too.
class TComboBox : public TWinControl {
public:
    TComboBox(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, int itemHeight96);
    ~TComboBox() override;
    TWindowStrings& Items() { return items_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    bool OwnerDrawn() const;
    // Back to a plain drop-down list drawn by the system.
    void SetPlainDropDownList();
    TDrawItemEvent OnDrawItem;
    TNotifyEvent OnChange;

    void ApplyLayout() override;
    void Command(WORD code) override;
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    bool MeasureItem(MEASUREITEMSTRUCT& item) override;
    bool HasWindow(HWND window) const override;

protected:
    LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);
    HWND ListHandle() const;
    void PaintField(HDC dc, const RECT& client);
    TWindowStrings items_;
    int itemHeight96_;
};

// The arithmetic of a spin edit: a range, a step and a number of decimal places, with the
// text in the user's decimal separator.
struct TSpinRange {
    double Min = 0, Max = 100, Step = 1;
    int Decimals = 0;
    wchar_t DecimalSeparator = L'.';

    double Clamp(double value) const;
    // The value rounded to the decimal places and kept in the range.
    double Normalize(double value) const;
    // One step up (steps > 0) or down from a value.
    double Stepped(double value, int steps) const;
    std::wstring Format(double value) const;
    // The number a text holds (the user's separator, or a point), or nothing.
    std::optional<double> Parse(const std::wstring& text) const;
    // What typed text becomes when the field is left: its number kept in the range, or the
    // previous value when it holds no number.
    double Checked(const std::wstring& text, double previous) const;
};

// The user's decimal separator.
wchar_t UserDecimalSeparator();

// An edit with up-down arrows beside it; the edit's frame and the arrows are painted in the
// control's colours.
class TSpinEdit : public TWinControl {
public:
    TSpinEdit(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, TSpinRange range);
    ~TSpinEdit() override;
    const TSpinRange& Range() const { return range_; }
    void SetRange(const TSpinRange& range);
    // The value of the field: the text's number in the range, or the last good value.
    double Value() const;
    void SetValue(double value);
    std::wstring Text() const;
    // The field's text changed: typed, stepped with the arrows or the wheel, or set.
    TNotifyEvent OnChange;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void ApplyLayout() override;
    void Command(WORD code) override;
    LRESULT Notify(NMHDR& header, bool& handled) override;
    HWND UpDownHandle() const { return upDown_; }

protected:
    LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR data);
    void PaintArrows(HDC dc, const RECT& client);
    void StepBy(int steps);
    TSpinRange range_;
    double value_ = 0;
    HWND upDown_ = nullptr;
};

// A push button linked to an action, with a 20 x 20 PNG glyph that is drawn greyed while the
// button is disabled.
class TPngBitBtn : public TWinControl, private TActionClient {
public:
    TPngBitBtn(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, TAction& action,
               const wchar_t* glyphResource, bool isDefault = false);
    ~TPngBitBtn() override;
    void Loaded() override;
    bool HasAction() const override { return true; }
    TAction* Action() const { return action_; }
    std::wstring Caption() const;
    void ApplyLayout() override;
    void Command(WORD code) override;

private:
    void ActionChanged() override;
    void ActionDestroyed() override { action_ = nullptr; }
    void MakeGlyphs();
    TGdiplusSession gdiplus_;
    TAction* action_;
    std::unique_ptr<Gdiplus::Bitmap> glyph_;
    HIMAGELIST images_ = nullptr;
};

// A standard radio button. Checking one unchecks the other radio buttons of its parent.
class TRadioButton : public TWinControl {
public:
    TRadioButton(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, std::wstring caption,
                 std::wstring className = L"TRadioButton");
    std::wstring Caption() const;
    void SetCaption(const std::wstring& caption);
    bool Checked() const;
    // Setting another state unchecks the siblings and runs OnClick; the same state does nothing.
    void SetChecked(bool checked);
    TNotifyEvent OnClick;
    void Command(WORD code) override;
};
