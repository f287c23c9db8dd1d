// Texts of the image display: the skin's text lists drawn by layer, single
// text options (drive letters, names, the notification), and the time and
// date markers of the notification text.
#include "meter/ImageDisplay.h"

#include <cmath>
#include <string>

using Gdiplus::Graphics;
using Gdiplus::REAL;

namespace {

const wchar_t* const FallbackFontFamily = L"Tahoma";

bool AsciiEqualNoCase(wchar_t a, wchar_t b)
{
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    return lower(a) == lower(b);
}

// Replaces every occurrence of marker, in any letter case, by value; the
// inserted text is not searched again.
std::wstring ReplaceNoCase(const std::wstring& text, const std::wstring& marker, const std::wstring& value)
{
    std::wstring result;
    std::size_t i = 0;
    while (i < text.size()) {
        bool found = i + marker.size() <= text.size();
        for (std::size_t k = 0; found && k < marker.size(); ++k) found = AsciiEqualNoCase(text[i + k], marker[k]);
        if (found) {
            result += value;
            i += marker.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

std::wstring UserTime(const SYSTEMTIME& moment)
{
    wchar_t buffer[128] = {};
    return GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &moment, nullptr, buffer, 128) ? buffer : L"";
}

std::wstring UserShortDate(const SYSTEMTIME& moment)
{
    wchar_t buffer[128] = {};
    return GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &moment, nullptr, buffer, 128, nullptr) ? buffer
                                                                                                              : L"";
}

Gdiplus::StringAlignment AlignmentOf(std::int32_t alignment)
{
    if (alignment == 0) return Gdiplus::StringAlignmentNear;
    if (alignment == 2) return Gdiplus::StringAlignmentFar;
    return Gdiplus::StringAlignmentCenter;
}

// The longest start of the text that fits the display's width from the
// origin, with "..." after it; when no start fits, the first character with
// "...". A text that fits whole, or of one character, stays as it was.
// Widths grow with the length, so the length is found by halving the range:
// a few measures for any text.
std::wstring ShortenToWidth(Graphics& g, const std::wstring& text, const Gdiplus::Font& font,
                            const Gdiplus::PointF& origin, bool centred, int displayWidth)
{
    auto fits = [&](std::size_t length) {
        Gdiplus::RectF box;
        g.MeasureString(text.c_str(), static_cast<INT>(length), &font, origin, &box);
        const double limit = centred ? origin.X / 2.0 + box.Width : origin.X + static_cast<double>(box.Width);
        return displayWidth >= limit;
    };
    if (text.size() < 2 || fits(text.size())) return text;
    std::size_t kept = 1;  // the length sought lies in [kept, longest]
    std::size_t longest = text.size() - 1;
    while (kept < longest) {
        const std::size_t middle = kept + (longest - kept + 1) / 2;
        if (fits(middle))
            kept = middle;
        else
            longest = middle - 1;
    }
    return text.substr(0, kept) + L"...";
}

// Whether a text placed at a position can reach the canvas. Measured at the
// origin (a far position is past what single precision keeps), the text lies
// within its width and height of the position whatever its alignment, and the
// outline reaches its width further.
bool ReachesCanvas(Graphics& g, const std::wstring& text, const Gdiplus::Font& font, const TPoint& position,
                   double outline)
{
    Gdiplus::RectF box;
    g.MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, Gdiplus::PointF(0.0f, 0.0f), &box);
    Gdiplus::RectF canvas;
    g.GetVisibleClipBounds(&canvas);
    const double reachX = box.Width + std::fabs(outline);
    const double reachY = box.Height + std::fabs(outline);
    return position.X + reachX >= canvas.X && position.X - reachX <= static_cast<double>(canvas.GetRight()) &&
           position.Y + reachY >= canvas.Y && position.Y - reachY <= static_cast<double>(canvas.GetBottom());
}

}  // namespace

std::wstring FormatDisplayText(const std::wstring& text, const SYSTEMTIME& timeNow, const SYSTEMTIME& dateNow)
{
    const std::wstring timed = ReplaceNoCase(text, L"#Time", UserTime(timeNow));
    return ReplaceNoCase(timed, L"#Date", UserShortDate(dateNow));
}

std::wstring FormatText(const std::wstring& text)
{
    SYSTEMTIME timeNow{};
    GetLocalTime(&timeNow);
    SYSTEMTIME dateNow{};
    GetLocalTime(&dateNow);
    return FormatDisplayText(text, timeNow, dateNow);
}

void TImageDisplay::DrawTexts(Graphics& g, const std::wstring& givenText, const TTextOptionsList& list, int layerIndex)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TOSDTextOptions& item = *list[i];
        if (item.LayerIndex() != layerIndex) continue;
        if (FState.VolumeMute && item.HideOnMute()) continue;
        const std::wstring s = givenText.empty() ? item.Text() : givenText;
        if (s.empty() || !item.Show()) continue;
        if (item.Size() > MaxTextSize) {
            LogTooLargeOnce(L"a text of size " + std::to_wstring(item.Size()));
        } else {
            DrawTextItem(g, s, item);
        }
        // A given text is drawn once, by the first item of the list.
        if (!givenText.empty() && i == 0) break;
    }
}

// One text item, plain or outlined, at its position.
void TImageDisplay::DrawTextItem(Graphics& g, const std::wstring& s, const TOSDTextOptions& item)
{
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);

    const Gdiplus::Pen pen(Gdiplus::Color(FState.ContourColor), static_cast<REAL>(FState.ContourSize));
    const Gdiplus::SolidBrush brush(
        Gdiplus::Color(static_cast<Gdiplus::ARGB>(FState.VolumeMute ? item.ColorMute() : item.Color())));
    const std::wstring fontName = item.FontName();
    Gdiplus::FontFamily named(fontName.c_str());
    Gdiplus::FontFamily fallback(FallbackFontFamily);
    const Gdiplus::FontFamily& family = named.GetLastStatus() == Gdiplus::Ok ? named : fallback;
    Gdiplus::StringFormat format(0, LANG_NEUTRAL);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetAlignment(AlignmentOf(item.Alignment()));
    const INT style = (item.FontBold() ? Gdiplus::FontStyleBold : 0) | (item.FontItalic() ? Gdiplus::FontStyleItalic : 0);
    const bool placed = item.Position.X != -1 && item.Position.Y != -1;
    const Gdiplus::Font font(&family, static_cast<REAL>(item.Size()), style, Gdiplus::UnitPixel);
    // Nothing of a text far off the canvas would show, and the platform's text
    // drawing fails at positions near the ends of the 32-bit range.
    if (placed && !ReachesCanvas(g, s, font, item.Position, FState.ContourSize)) return;

    if (FState.ContourSize == 0) {
        if (placed) {
            const Gdiplus::PointF origin(static_cast<REAL>(item.Position.X), static_cast<REAL>(item.Position.Y));
            const bool centred = format.GetAlignment() == Gdiplus::StringAlignmentCenter;
            const std::wstring shown = ShortenToWidth(g, s, font, origin, centred, FState.Width);
            g.DrawString(shown.c_str(), static_cast<INT>(shown.size()), &font, origin, &format, &brush);
        }
    } else {
        // Outlined text is never shortened.
        Gdiplus::GraphicsPath path(Gdiplus::FillModeAlternate);
        if (placed)
            path.AddString(s.c_str(), static_cast<INT>(s.size()), &family, style, static_cast<REAL>(item.Size()),
                           Gdiplus::Point(item.Position.X, item.Position.Y), &format);
        g.DrawPath(&pen, &path);
        g.FillPath(&brush, &path);
    }
}

void TImageDisplay::DrawTextOption(Graphics& g, const std::wstring& givenText, const TOSDCustomTextOptions& option,
                                   int layerIndex)
{
    TTextOptionsList list;
    list.push_back(std::make_unique<TOSDTextOptions>());
    list.front()->Assign(option);
    // Options without a muted colour of their own keep their colour while muted.
    if (!dynamic_cast<const TOSDTextOptions*>(&option)) list.front()->SetColorMute(option.Color());
    DrawTexts(g, givenText, list, layerIndex);
}
