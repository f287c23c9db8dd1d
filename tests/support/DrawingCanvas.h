#pragma once
// A 32-bit DIB section with its memory DC, for reading back what a GDI drawing helper drew.
// Every pixel starts as a colour no helper draws, so untouched pixels can be told apart.
// And the colour scheme the drawing tests draw in.
#include <windows.h>

#include <cstdint>

#include "base/Handles.h"
#include "support/Colors.h"
#include "support/TestSupport.h"
#include "support/uOptions.h"
#include "support/uThemeManager.h"

namespace testing_support {

inline constexpr TColor kUntouched = 0x123456;

class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height)
    {
        dc_ = MemoryDC(::CreateCompatibleDC(nullptr));
        bitmap_ = CreateArgbSection(dc_.get(), width, height, &bits_);
        selected_ = ::SelectObject(dc_.get(), bitmap_.get());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Pixels()[y * width + x] = SwapRedBlue(kUntouched);
    }
    ~Canvas() { ::SelectObject(dc_.get(), selected_); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The pixel as a colour value $00BBGGRR.
    TColor At(int x, int y) const
    {
        ::GdiFlush();
        return static_cast<TColor>(SwapRedBlue(Pixels()[y * width_ + x]));
    }
    int Count(TColor colour, const RECT& area) const
    {
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) count += At(x, y) == colour;
        return count;
    }

private:
    std::uint32_t* Pixels() const { return static_cast<std::uint32_t*>(bits_); }
    int width_;
    int height_;
    void* bits_ = nullptr;
    MemoryDC dc_;
    GdiObject bitmap_;
    HGDIOBJ selected_ = nullptr;
};

// Makes the fixture scheme "Drawing" current: background $0000C0 (so white text, and a
// border of $0000A3), selected items $E0E0E0 (black text).
inline void UseDrawingScheme()
{
    const std::wstring savedFolder = OptionsFolder;
    OptionsFolder = TestData(L"schemes\\drawing\\");
    ThemeManager().LoadSchemes();
    ThemeManager().SetSchemeName(L"Drawing");
    OptionsFolder = savedFolder;
}

// A font drawn without anti-aliasing, so that text pixels have exactly the text colour.
inline GdiObject SharpFont(int pixelHeight, const wchar_t* face)
{
    LOGFONTW font{};
    font.lfHeight = -pixelHeight;
    font.lfWeight = FW_NORMAL;
    font.lfQuality = NONANTIALIASED_QUALITY;
    wcsncpy_s(font.lfFaceName, LF_FACESIZE, face, _TRUNCATE);
    return GdiObject(::CreateFontIndirectW(&font));
}

// Whether two colour values are within a tolerance in every channel.
inline bool NearColour(TColor a, TColor b, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (da > tolerance || da < -tolerance) return false;
    }
    return true;
}

}  // namespace testing_support
