/*
 * Builds what the program should show for a set of settings: the key and value texts of its
 * settings file, the meter's expected centre on the 1280 x 1024 display, and the settings window
 * as one line of text. WindowShows reads the live window and WindowFor writes the same line from
 * settings, so a test compares the two strings directly.
 */
#include "support/SettingsOnScreen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/TextConversion.h"
#include "support/RunningProgram.h"

namespace testing_support {

std::wstring PlaceText(double percent)
{
    wchar_t buffer[32] = {};
    // "%.15G" keeps up to 15 significant digits and drops trailing zeros, so 12.5 gives "12.5" and
    // 50 gives "50". Only the point is then swapped for the user's separator, so with a comma 12.5
    // reads "12,5".
    std::swprintf(buffer, 32, L"%.15G", percent);
    std::wstring text = buffer;
    const size_t point = text.find(L'.');
    if (point != std::wstring::npos) text.replace(point, 1, DecimalSeparator());
    return text;
}

std::vector<std::pair<std::wstring, std::wstring>> KeyValues(const FileSettings& s)
{
    auto flag = [](bool on) { return std::wstring(on ? L"1" : L"0"); };
    return {{L"SkinName", s.SkinName},
            {L"InScreenCenter", flag(s.InScreenCenter)},
            {L"PositionX", PlaceText(s.PositionX)},
            {L"PositionY", PlaceText(s.PositionY)},
            {L"MonitorIndex", std::to_wstring(s.MonitorIndex)},
            {L"MeterTransparent", std::to_wstring(s.MeterTransparent)},
            {L"StayOnTop", flag(s.StayOnTop)},
            {L"SnapToEdge", flag(s.SnapToEdge)},
            {L"Movable", flag(s.Movable)}};
}

POINT PlaceCentre(const FileSettings& s)
{
    // Centred means the middle of the display, (640, 512). Otherwise each percentage of the
    // display's length is rounded to the nearest pixel: PositionX 25 gives lround(320.0) = 320.
    if (s.InScreenCenter) return {ScreenWidth / 2, ScreenHeight / 2};
    return {std::lround(s.PositionX * ScreenWidth / 100), std::lround(s.PositionY * ScreenHeight / 100)};
}

bool MeterStandsAt(POINT centre)
{
    const RECT rect = MeterRect();
    // The midpoint uses integer division, and a difference of up to two pixels on either axis
    // still counts, which absorbs the rounding.
    return std::abs((rect.left + rect.right) / 2 - centre.x) <= 2 && std::abs((rect.top + rect.bottom) / 2 - centre.y) <= 2;
}

std::string MeterState()
{
    const RECT rect = MeterRect();
    return "meter at " + std::to_string(rect.left) + "," + std::to_string(rect.top) + " size " +
           std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

bool MeterTopmost() { return (GetWindowLongPtrW(MeterWindow(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

std::string WindowShows()
{
    const std::vector<HWND> fields = SettingsFields(), places = PlaceButtons();
    if (fields.size() != 3 || places.size() != 2) return "no settings window";
    wchar_t skin[64] = {};
    // With no skin selected, LB_GETCURSEL answers a negative index and the skin's text stays
    // empty.
    const LRESULT selected = SendMessageW(SkinList(), LB_GETCURSEL, 0, 0);
    if (selected >= 0) SendMessageW(SkinList(), LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(skin));
    // The wording must match WindowFor's exactly. Check states come as BM_GETCHECK values, and the
    // monitor as the combo box's selected index.
    return "transparency " + ToUtf8(WindowText(fields[0])) + ", X " + ToUtf8(WindowText(fields[1])) + ", Y " +
           ToUtf8(WindowText(fields[2])) + ", centred " + std::to_string(SendMessageW(places[0], BM_GETCHECK, 0, 0)) +
           ", coordinates " + std::to_string(SendMessageW(places[1], BM_GETCHECK, 0, 0)) + ", monitor " +
           std::to_string(SendMessageW(MonitorList(), CB_GETCURSEL, 0, 0)) + ", skin " + ToUtf8(skin);
}

std::string WindowFor(const FileSettings& s)
{
    return "transparency " + std::to_string(s.MeterTransparent) + ", X " + ToUtf8(PercentFieldText(s.PositionX)) +
           ", Y " + ToUtf8(PercentFieldText(s.PositionY)) + ", centred " + (s.InScreenCenter ? "1" : "0") +
           ", coordinates " + (s.InScreenCenter ? "0" : "1") + ", monitor " + std::to_string(s.MonitorIndex) +
           ", skin " + ToUtf8(s.SkinName);
}

bool ApplyOn() { return IsWindowEnabled(ApplyButton()) != FALSE; }

}  // namespace testing_support
