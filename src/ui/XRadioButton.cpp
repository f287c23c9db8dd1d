/*
 * Paints the radio button itself. DrawButton first fills the client area, then draws the circle
 * through the visual-styles theme when one opens and the classic frame control otherwise, then the
 * caption from FOriginalCaption in the passes RadioCaptionDraws lists, and finally a focus
 * rectangle. SubclassProc sends painting and print requests to DrawButton. After the base handling
 * of state-changing messages, it repaints at once.
 */
#include "ui/XRadioButton.h"

#include <vssym32.h>

#include "ui/BufferedPaint.h"
#include "ui/ControlLibraries.h"
#include "ui/XTools.h"

std::vector<TCaptionDraw> RadioCaptionDraws(int checkWidth, int controlHeight, int textHeight, bool enabled,
                                            TColorRef fontColor, TColorRef disabledColor)
{
    // Centres the text vertically, and truncation rounds toward zero. For example, a height of 17
    // and text 14 high gives 8.5 - 7 = 1.5, so y is 1. Text 13 high in a control 10 high gives
    // -1.5, so y is -1.
    const int y = static_cast<int>(controlHeight / 2.0 - textHeight / 2.0);
    if (enabled) return {{checkWidth + 2, y, fontColor}};
    // The white copy is drawn first and the grey one is drawn over it one pixel left and up, so
    // only a white edge stays visible at the right and bottom.
    return {{checkWidth + 2, y, clWhite}, {checkWidth + 1, y - 1, disabledColor}};
}

TXRadioButton::TXRadioButton(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96,
                             std::wstring caption)
    : TRadioButton(owner, parent, std::move(name), bounds96, caption, L"TXRadioButton"), FOriginalCaption(caption)
{
}

// The system draws a button at once on some state changes, caption included; our drawing
// follows straight after so that only ours is seen.
LRESULT TXRadioButton::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: WMPaint(); return 0;
    // DrawButton fills the whole client area itself, so the background is left unerased here.
    case WM_ERASEBKGND: return 1;
    // WM_PRINTCLIENT passes its DC in wParam, and the button is drawn straight into that DC.
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(Handle(), &client);
        DrawButton(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    default: break;
    }
    // The base handler runs first, so check, push, focus and text state have already changed when
    // the repaint reads them.
    const LRESULT result = TRadioButton::SubclassProc(message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT:
        // The text is read back after the base stored it, which keeps the drawn caption in step
        // with the window text.
        FOriginalCaption = Caption();
        [[fallthrough]];
    case BM_SETCHECK:
    case BM_SETSTATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_UPDATEUISTATE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_MOUSELEAVE:
        // RDW_UPDATENOW paints before returning, so our drawing follows directly on any drawing
        // the system did.
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        break;
    default: break;
    }
    return result;
}

void TXRadioButton::WMPaint()
{
    const TBufferedPaint paint(Handle());
    DrawButton(paint.Dc(), paint.Client());
}

void TXRadioButton::DrawButton(HDC dc, const RECT& client)
{
    const GdiObject background(CreateSolidBrush(Owner().Color));
    FillRect(dc, &client, static_cast<HBRUSH>(background.get()));

    const int checkWidth = GetSystemMetricsForWindow(SM_CXMENUCHECK, Handle());
    const bool checked = Checked();
    const LRESULT state = SendMessageW(Handle(), BM_GETSTATE, 0, 0);
    const bool pressed = (state & BST_PUSHED) != 0, enabled = IsWindowEnabled(Handle()) != FALSE;
    // The classic circle is a square, checkWidth wide, at the left edge and centred vertically.
    // For example, a client area 17 high with a check of 13 gives top 2 and bottom 15.
    RECT circle{0, (client.bottom - checkWidth) / 2, checkWidth, (client.bottom - checkWidth) / 2 + checkWidth};
    if (const HTHEME theme = ControlLibraries::OpenThemeData(Handle(), L"BUTTON")) {
        // Disabled takes precedence over pressed, and pressed over normal. No hover state is
        // chosen.
        const int part = !enabled ? (checked ? RBS_CHECKEDDISABLED : RBS_UNCHECKEDDISABLED)
                         : pressed ? (checked ? RBS_CHECKEDPRESSED : RBS_UNCHECKEDPRESSED)
                                   : (checked ? RBS_CHECKEDNORMAL : RBS_UNCHECKEDNORMAL);
        SIZE size{};
        // The theme's true size replaces the square only when it reports a positive width. The
        // circle stays at left 0 and is recentred on the theme height.
        if (SUCCEEDED(ControlLibraries::GetThemePartSize(theme, dc, BP_RADIOBUTTON, part, nullptr, TS_TRUE, &size)) &&
            size.cx > 0) {
            circle.top = (client.bottom - size.cy) / 2;
            circle.right = circle.left + size.cx;
            circle.bottom = circle.top + size.cy;
        }
        ControlLibraries::DrawThemeBackground(theme, dc, BP_RADIOBUTTON, part, &circle, nullptr);
        ControlLibraries::CloseThemeData(theme);
    } else {
        DrawFrameControl(dc, &circle,
                         DFC_BUTTON, DFCS_BUTTONRADIO | (checked ? DFCS_CHECKED : 0) | (enabled ? 0 : DFCS_INACTIVE) |
                                         (pressed ? DFCS_PUSHED : 0));
    }

    const SelectedObject font(dc, ControlFont());
    SetBkMode(dc, TRANSPARENT);
    SIZE text{};
    GetTextExtentPoint32W(dc, FOriginalCaption.c_str(), static_cast<int>(FOriginalCaption.size()), &text);
    // The control's own FontColor, when set, takes precedence over the form's.
    const TColorRef fontColor = FontColor.value_or(Owner().FontColor);
    for (const TCaptionDraw& draw :
         RadioCaptionDraws(checkWidth, client.bottom, text.cy, enabled, fontColor, DisabledColor)) {
        SetTextColor(dc, draw.Color);
        TextOutW(dc, draw.X, draw.Y, FOriginalCaption.c_str(), static_cast<int>(FOriginalCaption.size()));
    }
    const LRESULT uiState = SendMessageW(Handle(), WM_QUERYUISTATE, 0, 0);
    // Focus cues are drawn only when the window's UI state does not ask to hide them.
    if (Focused() && !(uiState & UISF_HIDEFOCUS)) {
        // Only the Y of the first drawing is used, and both layouts share it. The colours do not
        // matter here, so zeros are passed.
        const int y = RadioCaptionDraws(checkWidth, client.bottom, text.cy, true, 0, 0)[0].Y;
        // The rectangle starts at checkWidth, two pixels left of the caption, and ends two pixels
        // past the caption's end.
        RECT focus{checkWidth, y, checkWidth + 4 + text.cx, y + text.cy};
        DrawFocusRect(dc, &focus);
    }
}
