/*
 * Converts between interface colour values, ARGB drawing colours and hex text, and shifts colours
 * lighter or darker. Most functions first resolve a system colour with ColorToRGB, split the
 * result with ColorChannel and rebuild it with RGBColor; MapChannels runs one channel rule that
 * way for DarkenColor and LightenColor. ReadableTextColor stands on ContrastRatio, which stands on
 * RelativeLuminance.
 */
#include "support/Colors.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"

namespace {

constexpr std::uint32_t kColourHexInvalid = 255;

// Reads one piece of hexadecimal digits; an empty or invalid piece gives 255.
std::uint32_t HexPieceValue(const std::wstring& text, std::size_t position1, std::size_t length)
{
    // position1 counts from 1. A start past the end gives 255, and substr clips a piece that runs
    // off the end, so "#A" read at position 2 with length 2 gives only "A", which is 10.
    const std::size_t start = position1 - 1;
    if (start >= text.size()) return kColourHexInvalid;
    const std::wstring piece = text.substr(start, length);
    std::uint32_t value = 0;
    for (wchar_t ch : piece) {
        const int digit = (ch >= L'0' && ch <= L'9')   ? ch - L'0'
                          : (ch >= L'a' && ch <= L'f') ? ch - L'a' + 10
                          : (ch >= L'A' && ch <= L'F') ? ch - L'A' + 10
                                                       : -1;
        if (digit < 0) return kColourHexInvalid;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

template <typename ChannelRule>
TColor MapChannels(TColor c, ChannelRule rule)
{
    const TColor rgb = ColorToRGB(c);
    return RGBColor(rule(ColorChannel(rgb, 0)), rule(ColorChannel(rgb, 8)), rule(ColorChannel(rgb, 16)));
}

}  // namespace

TColor RGBColor(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

TColor ColorToRGB(TColor c)
{
    // The low byte of a negative value is passed as the system colour index.
    if (c < 0) return static_cast<TColor>(::GetSysColor(static_cast<int>(c & 0xFF)));
    return c;
}

std::uint32_t SwapRedBlue(std::uint32_t c)
{
    // Swaps the low and third bytes, keeps green and drops the top byte, so 0x0000FF becomes
    // 0xFF0000.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TARGB ColorToARGB(TColor c)
{
    return 0xFF000000u | SwapRedBlue(static_cast<std::uint32_t>(c));
}

TARGB SetAlphaPercent(TARGB argb, std::uint8_t percent)
{
    // 50 percent gives 127.5, which rounds to the even 128.
    const auto alpha = static_cast<std::uint32_t>(RoundHalfEven64(percent * 2.55)) & 0xFF;
    return (argb & 0x00FFFFFF) | (alpha << 24);
}

TARGB ColorToARGBPercent(TColor c, std::uint8_t percent)
{
    return SetAlphaPercent(ColorToARGB(c), percent);
}

TARGB HexToARGB(const std::wstring& text)
{
    const std::uint32_t red = HexPieceValue(text, 4, 2);
    const std::uint32_t green = HexPieceValue(text, 6, 2);
    const std::uint32_t blue = HexPieceValue(text, 8, 2);
    const std::uint32_t alpha = HexPieceValue(text, 2, 2);
    // Alpha 0x80 gives 50.2, so 50 percent, and back to 128 in SetAlphaPercent. An invalid alpha
    // reads as 255, giving 100 percent and 255.
    const auto percent = static_cast<std::uint8_t>(RoundHalfEven64(alpha / 255.0 * 100));
    return ColorToARGBPercent(RGBColor(red, green, blue), percent);
}

TColor HexABGRToColor(const std::wstring& text)
{
    // Pieces 7, 5 and 3 are the RR, GG and BB digits of "AABBGGRR".
    return RGBColor(HexPieceValue(text, 7, 2), HexPieceValue(text, 5, 2), HexPieceValue(text, 3, 2));
}

TColor DarkenColor(TColor c, std::uint8_t percent)
{
    return MapChannels(c, [percent](std::uint32_t x) {
        // With percent at most 100, MulDiv never exceeds x, so the channel stays at 0 or above.
        // For example, 200 at 10 percent gives 200 - 20 = 180.
        return x - static_cast<std::uint32_t>(::MulDiv(static_cast<int>(x), percent, 100));
    });
}

TColor LightenColor(TColor c, std::uint8_t percent)
{
    return MapChannels(c, [percent](std::uint32_t x) {
        // Adds that percent of the channel's distance to 255, so 100 percent gives 255.
        return x + static_cast<std::uint32_t>(::MulDiv(static_cast<int>(255 - x), percent, 100));
    });
}

bool IsLightColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    // 0x180 is 384: a channel sum of at least 384 counts as light.
    return ColorChannel(rgb, 0) + ColorChannel(rgb, 8) + ColorChannel(rgb, 16) >= 0x180;
}

COLORREF ToColorRef(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)) & 0x00FFFFFF; }

double RelativeLuminance(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    auto linear = [rgb](int shift) {
        const double v = ColorChannel(rgb, shift) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(0) + 0.7152 * linear(8) + 0.0722 * linear(16);
}

double ContrastRatio(TColor a, TColor b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ReadableTextColor(TColor text, TColor background, double ratio)
{
    // A system colour comes back as its resolved RGB value.
    if (ContrastRatio(text, background) >= ratio) return ColorToRGB(text);
    // The direction is chosen once, from the background alone.
    const bool towardsWhite = ContrastRatio(0xFFFFFF, background) > ContrastRatio(0x000000, background);
    TColor candidate = text;
    for (int percent = 1; percent <= 100; ++percent) {
        candidate = towardsWhite ? LightenColor(text, static_cast<std::uint8_t>(percent))
                                 : DarkenColor(text, static_cast<std::uint8_t>(percent));
        if (ContrastRatio(candidate, background) >= ratio) break;
    }
    // If no step reaches the ratio, this is the 100 percent step, which is plain white or black.
    return candidate;
}
