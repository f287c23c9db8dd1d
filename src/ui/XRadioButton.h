#pragma once
// A radio button that draws its own caption in the control's font colour, engraved while the
// control is disabled (a white copy under a grey one, shifted a pixel up and left). The window
// text stays the caption, so that screen readers and other programs still read it.
#include <vector>

#include "ui/Controls.h"

// One drawing of the caption: where and in which colour.
struct TCaptionDraw {
    int X, Y;
    TColorRef Color;
    bool operator==(const TCaptionDraw&) const = default;
};
// The caption's drawings for a check mark W wide, in the order they are made.
std::vector<TCaptionDraw> RadioCaptionDraws(int checkWidth, int controlHeight, int textHeight, bool enabled,
                                            TColorRef fontColor, TColorRef disabledColor);

class TXRadioButton : public TRadioButton {
public:
    TXRadioButton(TForm& owner, TControl* parent, std::wstring name, TBounds bounds96, std::wstring caption);
    TColorRef DisabledColor = 0xA4A4A4;
    const std::wstring& OriginalCaption() const { return FOriginalCaption; }

protected:
    LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void WMPaint();
    void DrawButton(HDC dc, const RECT& client);
    std::wstring FOriginalCaption;
};
