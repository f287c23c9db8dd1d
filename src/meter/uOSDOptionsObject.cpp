#include "meter/uOSDOptionsObject.h"

#include "base/Exception.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

const wchar_t* const DefaultFontName = L"Tahoma";

std::wstring UpperCaseAscii(std::wstring text)
{
    for (auto& c : text) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}

// Blanks and control characters are everything up to and including the space.
bool IsBlankOrControl(wchar_t c) { return c <= L' '; }

void SetNotGiven(TPoint& point) { point = TPoint{-1, -1}; }

}  // namespace

void TOSDCustomOptions::Assign(const TOSDCustomOptions& /*Source*/)
{
    throw Exception(L"Cannot assign these skin options to another kind of skin options");
}

TOSDOrientation TOSDCustomOptions::OrientationFromString(const std::wstring& AOrientation)
{
    static const std::array<std::pair<const wchar_t*, TOSDOrientation>, 8> table{{
        {L"VERTICAL", ooVertical},
        {L"HORIZONTAL", ooHorizontal},
        {L"BITSTRIP", ooBitStripBottom},
        {L"BITSTRIPBOTTOM", ooBitStripBottom},
        {L"BITSTRIPRIGHT", ooBitStripRight},
        {L"BITMOVERIGHT", ooBitMoveRight},
        {L"BITMOVEUP", ooBitMoveUp},
        {L"ROTATE", ooRotate},
    }};
    const std::wstring upper = UpperCaseAscii(AOrientation);
    for (const auto& [text, orientation] : table) {
        if (upper == text) return orientation;
    }
    return ooHorizontal;
}

TOSDMeterStyle TOSDCustomOptions::StyleFromString(const std::wstring& AStyle)
{
    return UpperCaseAscii(AStyle) == L"STEREO" ? omsStereo : omsMono;
}

TOSDCustomTextOptions::TOSDCustomTextOptions() = default;

void TOSDCustomTextOptions::Assign(const TOSDCustomOptions& Source)
{
    const auto* source = dynamic_cast<const TOSDCustomTextOptions*>(&Source);
    if (!source || source == this) return;
    FFontName = source->FontName();
    FText = source->FText;
    FFontItalic = source->FFontItalic;
    FFontBold = source->FFontBold;
    FColor = source->FColor;
    FAlignment = source->FAlignment;
    FLayerIndex = source->FLayerIndex;
    FSize = source->FSize;
    FShow = source->FShow;
    Position = source->Position;
}

std::wstring TOSDCustomTextOptions::FontName() const
{
    const bool blank = std::all_of(FFontName.begin(), FFontName.end(), IsBlankOrControl);
    return blank ? std::wstring(DefaultFontName) : FFontName;
}

void TOSDTextOptions::Assign(const TOSDCustomOptions& Source)
{
    if (const auto* source = dynamic_cast<const TOSDTextOptions*>(&Source); source && source != this) {
        FHideOnMute = source->FHideOnMute;
        FFormatMute = source->FFormatMute;
        FFormat = source->FFormat;
        FColorMute = source->FColorMute;
    }
    TOSDCustomTextOptions::Assign(Source);
}

void TOSDNotifyTextOptions::Assign(const TOSDCustomOptions& Source)
{
    if (const auto* source = dynamic_cast<const TOSDNotifyTextOptions*>(&Source)) Rect = source->Rect;
    TOSDCustomTextOptions::Assign(Source);
}

TOSDLayerOptions& TOSDLayersOptions::Add()
{
    FItems.push_back(std::make_unique<TOSDLayerOptions>());
    return *FItems.back();
}

TOSDImagesOptions::TOSDImagesOptions()
{
    // A derived class completes its own part of the reset in its constructor.
    TOSDImagesOptions::Reset();
}

void TOSDImagesOptions::Reset()
{
    PeakMeter.Orientation = ooHorizontal;
    PeakMeter.LeftPos = TPoint{};
    PeakMeter.RightPos = TPoint{};
    PeakMeter.LeftInvert = false;
    PeakMeter.RightInvert = false;
    PeakMeter.Style = omsMono;
    PeakMeter.Max = -1;
    PeakMeter.LayerIndex = -1;
    PeakMeter.Show = false;
    AnimationLayerIndex = -1;
    Text.clear();
    FadeSteps = -1;
    ShowSteps = -1;
    FColorize = false;
    ColorizationColor = -1;
    SetNotGiven(DigitalMeter.HundredsPos);
    SetNotGiven(DigitalMeter.TensPos);
    SetNotGiven(DigitalMeter.TensPos1);
    SetNotGiven(DigitalMeter.UnitsPos);
    SetNotGiven(DigitalMeter.UnitsPos1);
    SetNotGiven(DigitalMeter.UnitsPos2);
    Meter.HideOnMute = false;
    Meter.Colorize = true;
    MeterMute.Colorize = true;
    MeterEffects.clear();
    MuteEffect.Show = false;
    MuteEffect.Colorize = true;
    Background.Colorize = true;
    USBText.DriveLetter.SetShow(false);
    USBText.FriendlyName.SetShow(false);
    CDText.SetShow(false);
    Layers.Clear();
}

TOSDImagesOptionsEx::TOSDImagesOptionsEx()
{
    TOSDImagesOptionsEx::Reset();
}

void TOSDImagesOptionsEx::Reset()
{
    TOSDImagesOptions::Reset();
    for (TPoint* secondary : {&DigitalUMeterPos1_20, &DigitalTMeterPos1_20, &DigitalUMeterPos2_20,
                              &DigitalUMeterPos1_24, &DigitalTMeterPos1_24, &DigitalUMeterPos2_24,
                              &DigitalUMeterPos1_32, &DigitalTMeterPos1_32, &DigitalUMeterPos2_32}) {
        SetNotGiven(*secondary);
    }
}
