#pragma once
// The two display styles that need no skin pictures: a level bar and a slider
// picture, each drawn from one level (0 to 100) into an ARGB picture of the
// size the meter object is given. The drawing works on a copy of the object's
// values, so that it can run on either thread and be checked on its own; the
// meter object chooses the level and pushes what is drawn here.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <memory>
#include <string>

// What the bar styles are drawn from: the meter object's values at paint time.
struct TBarLook {
    double ProgressWidth = 700.0;  // picture size in pixels, rounded when used
    double ProgressHeight = 200.0;
    std::uint32_t BackColor = 0;  // horizontal gradient, left to right
    std::uint32_t BackColorTo = 0;
    std::uint32_t BackgroundColor = 0;  // the empty bar behind the level
    bool ShowBack = false;
    std::uint8_t StepWidth = 0;  // block width and gap; a gap of 0 draws one bar
    std::uint8_t SpaceWidth = 0;
    bool ShowFullBlocks = false;
    std::uint32_t BlocksBackgroundColor = 0;
    std::uint8_t BorderWidth = 3;  // inset of the bar and width of the frame
    bool ShowBorder = false;
    std::uint32_t BorderColor = 0;
    bool ShowFormatedText = false;  // text of the level bar
    bool ShowText = false;          // text strip of the slider picture
    std::wstring Text;
    std::wstring FontName;
    int FontSize = 0;  // pixels
    bool FontBold = false;
    bool FontItalic = false;
    std::uint32_t TextColor = 0;
    std::uint32_t ContourColor = 0;
    int ContourSize = 3;  // 0 draws the text without an outline
    POINT TextPosition{};  // an X or Y of -1 centres the text in the picture
};

// The picture's size in whole pixels (halves to even); false when it is out of
// range: a side below 1 after rounding, a size that is not a finite number, or
// one beyond the bounds of the image style's pictures (MaxDisplaySide a side,
// MaxDisplayPixels in all). Such a size draws nothing.
bool BarPictureSize(const TBarLook& look, SIZE& size);

// Draw onto a surface the size of the look's picture.
void DrawProgress(Gdiplus::Graphics& G, const TBarLook& look, std::uint8_t P);
void DrawTrackbar(Gdiplus::Graphics& G, const TBarLook& look, std::uint8_t P);

// The finished 32-bit ARGB picture; none when the size is out of range or the
// picture's memory cannot be had.
std::unique_ptr<Gdiplus::Bitmap> ComposeProgress(const TBarLook& look, std::uint8_t level);
std::unique_ptr<Gdiplus::Bitmap> ComposeTrackbar(const TBarLook& look, std::uint8_t level);
