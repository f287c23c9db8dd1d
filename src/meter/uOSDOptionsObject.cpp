/*
 * Reads the skin's option groups from XML elements and copies them between objects of the same
 * kind. Each Parse takes a value from a child element or an attribute, in a fixed order of
 * preference, and falls back to a default when neither is there. Assign finds the source's kind
 * with dynamic_cast; the base version always throws, so copying between different kinds of options
 * fails. Reset puts the image options back to their defaults, with -1 or (-1, -1) marking a value
 * the skin did not give; the extended options also reset their secondary digit positions.
 */
#include "meter/uOSDOptionsObject.h"

#include "meter/SkinValues.h"
#include "support/Colors.h"
#include "base/Exception.h"
#include "xml/XmlDocument.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Stands in whenever the stored font name is empty or made only of blanks and control characters
// (see FontName).
const wchar_t* const DefaultFontName = L"Tahoma";

// Only a to z are raised, so matching is case-blind for ASCII letters alone: "Rotate" becomes
// "ROTATE", while accented letters stay as they are.
std::wstring UpperCaseAscii(std::wstring text)
{
    for (auto& c : text) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}

// Blanks and control characters are everything up to and including the space.
bool IsBlankOrControl(wchar_t c) { return c <= L' '; }

// (-1, -1) marks a position the skin did not give.
void SetNotGiven(TPoint& point) { point = TPoint{-1, -1}; }

// The colour used when the skin gives none; it goes through the same hex conversion as any given
// colour.
const wchar_t* const DefaultTextColor = L"#FF000000";

std::int32_t ColorFromHex(const std::wstring& text) { return static_cast<std::int32_t>(HexToARGB(text)); }

}  // namespace

// A missing X or Y attribute gives 0.
TPoint PointFromAttributes(const XmlElement& AnXMLNode)
{
    return TPoint{WholeOr(AnXMLNode.FindAttribute(L"X"), 0), WholeOr(AnXMLNode.FindAttribute(L"Y"), 0)};
}

// The same as PointFromAttributes, but read from the X and Y child elements.
TPoint PointFromChildren(const XmlElement& AnXMLNode)
{
    return TPoint{WholeOr(ChildText(AnXMLNode, L"X"), 0), WholeOr(ChildText(AnXMLNode, L"Y"), 0)};
}

// Only the derived classes copy anything, and each copies only from its own kind.
void TOSDCustomOptions::Assign(const TOSDCustomOptions& /*Source*/)
{
    throw Exception(L"Cannot assign these skin options to another kind of skin options");
}

TOSDOrientation TOSDCustomOptions::OrientationFromString(const std::wstring& AOrientation)
{
    // "BITSTRIP" and "BITSTRIPBOTTOM" both map to ooBitStripBottom.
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
    // Empty or unknown text gives horizontal.
    return ooHorizontal;
}

TOSDMeterStyle TOSDCustomOptions::StyleFromString(const std::wstring& AStyle)
{
    // Any other text, empty included, gives mono.
    return UpperCaseAscii(AStyle) == L"STEREO" ? omsStereo : omsMono;
}

TOSDCustomTextOptions::TOSDCustomTextOptions() = default;

void TOSDCustomTextOptions::Assign(const TOSDCustomOptions& Source)
{
    const auto* source = dynamic_cast<const TOSDCustomTextOptions*>(&Source);
    // A source of another kind, or the object itself, leaves everything unchanged.
    if (!source || source == this) return;
    // The name goes through FontName(), so a blank source name arrives here as the default font
    // name.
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

void TOSDCustomTextOptions::Parse(const XmlElement& AnXMLNode)
{
    // The attribute decides; the child only stands in when the attribute says nothing.
    const std::wstring* enable = AnXMLNode.FindAttribute(L"Enable");
    // An Enable attribute with text decides through SkinLibraryFlag; an empty or missing one hands
    // the choice to the ShowText child, which defaults to false.
    FShow = enable && !enable->empty() ? SkinLibraryFlag(*enable) : BoolOr(ChildText(AnXMLNode, L"ShowText"), false);

    const XmlElement* textPosition = AnXMLNode.FindChild(L"TextPosition");
    // A TextPosition child wins; without one, the node's own X and Y attributes give the position.
    Position = textPosition ? PointFromChildren(*textPosition) : PointFromAttributes(AnXMLNode);
    FAlignment = WholeOr(AttributeOrChild(AnXMLNode, L"Alignment"), 0);
    // -1 when the skin names no layer.
    FLayerIndex = WholeOr(AttributeOrChild(AnXMLNode, L"LayerIndex"), -1);

    // A "Font" child holds the whole font; without one each value is a child of its own.
    if (const XmlElement* font = AnXMLNode.FindChild(L"Font")) {
        FFontName = TextOr(font->FindAttribute(L"Name"), L"");
        FFontBold = BoolOr(font->FindAttribute(L"Bold"), false);
        FFontItalic = BoolOr(font->FindAttribute(L"Italic"), false);
        FSize = WholeOr(font->FindAttribute(L"Size"), 16);
        // Size defaults to 16 and colour to DefaultTextColor, here and in the branch below.
        FColor = ColorFromHex(TextOr(font->FindAttribute(L"Color"), DefaultTextColor));
    } else {
        FFontName = TextOr(ChildText(AnXMLNode, L"FontName"), L"");
        FFontBold = BoolOr(ChildText(AnXMLNode, L"FontBold"), false);
        FFontItalic = BoolOr(ChildText(AnXMLNode, L"FontItalic"), false);
        FSize = WholeOr(ChildText(AnXMLNode, L"Size"), 16);
        FColor = ColorFromHex(TextOr(ChildText(AnXMLNode, L"Color"), DefaultTextColor));
    }
}

std::wstring TOSDCustomTextOptions::FontName() const
{
    // all_of is true for an empty range, so "" as well as "  \t" gives the default font name.
    const bool blank = std::all_of(FFontName.begin(), FFontName.end(), IsBlankOrControl);
    return blank ? std::wstring(DefaultFontName) : FFontName;
}

void TOSDTextOptions::Assign(const TOSDCustomOptions& Source)
{
    // The fields of this class come only from another TOSDTextOptions; the shared text fields are
    // then copied by the base, which checks the kind again.
    if (const auto* source = dynamic_cast<const TOSDTextOptions*>(&Source); source && source != this) {
        FHideOnMute = source->FHideOnMute;
        FFormatMute = source->FFormatMute;
        FFormat = source->FFormat;
        FColorMute = source->FColorMute;
    }
    TOSDCustomTextOptions::Assign(Source);
}

void TOSDTextOptions::Parse(const XmlElement& AnXMLNode)
{
    TOSDCustomTextOptions::Parse(AnXMLNode);
    const XmlElement* font = AnXMLNode.FindChild(L"Font");
    // The mute colour is read from the same place as the other font values: the Font child's
    // attribute when that child exists, otherwise a ColorMute child.
    const std::wstring* colorMute = font ? font->FindAttribute(L"ColorMute") : ChildText(AnXMLNode, L"ColorMute");
    FColorMute = ColorFromHex(TextOr(colorMute, DefaultTextColor));

    const XmlElement* format = AnXMLNode.FindChild(L"Format");
    // A Format child's text wins over the Format attribute; with neither, the format is empty.
    FFormat = format ? format->Text() : TextOr(AnXMLNode.FindAttribute(L"Format"), L"");
    const XmlElement* formatMute = AnXMLNode.FindChild(L"FormatMute");
    FFormatMute = formatMute ? formatMute->Text() : TextOr(AnXMLNode.FindAttribute(L"FormatMute"), L"");

    const XmlElement* hideOnMute = AnXMLNode.FindChild(L"HideOnMute");
    // With neither child nor attribute, the text hides on mute.
    FHideOnMute = hideOnMute ? SkinLibraryFlag(hideOnMute->Text())
                             : BoolOr(AnXMLNode.FindAttribute(L"HideOnMute"), true);
}

void TOSDNotifyTextOptions::Assign(const TOSDCustomOptions& Source)
{
    if (const auto* source = dynamic_cast<const TOSDNotifyTextOptions*>(&Source)) Rect = source->Rect;
    TOSDCustomTextOptions::Assign(Source);
}

void TOSDNotifyTextOptions::Parse(const XmlElement& AnXMLNode)
{
    TOSDCustomTextOptions::Parse(AnXMLNode);
    // The rectangle comes from attributes only, as whole numbers turned to float; the X and Y
    // attributes also give the base position when there is no TextPosition child.
    Rect.X = static_cast<float>(WholeOr(AnXMLNode.FindAttribute(L"X"), 0));
    Rect.Y = static_cast<float>(WholeOr(AnXMLNode.FindAttribute(L"Y"), 0));
    Rect.Width = static_cast<float>(WholeOr(AnXMLNode.FindAttribute(L"Width"), 0));
    Rect.Height = static_cast<float>(WholeOr(AnXMLNode.FindAttribute(L"Height"), 0));
}

void TOSDMeterEffectOptions::Parse(const XmlElement& AnXMLNode)
{
    // A child element, when there, is read as it stands: empty is False or -1.
    const XmlElement* show = AnXMLNode.FindChild(L"ShowMeterEffect");
    Show = show ? SkinLibraryFlag(show->Text()) : BoolOr(AnXMLNode.FindAttribute(L"Enable"), false);
    const XmlElement* orientation = AnXMLNode.FindChild(L"MeterOrientation");
    Orientation = OrientationFromString(orientation ? orientation->Text()
                                                    : TextOr(AnXMLNode.FindAttribute(L"Orientation"), L""));
    const XmlElement* position = AnXMLNode.FindChild(L"MeterPosition");
    Pos = position ? PointFromChildren(*position) : PointFromAttributes(AnXMLNode);
    const XmlElement* minimum = AnXMLNode.FindChild(L"MeterMin");
    // Both Min and Max default to 1 when neither the child nor the attribute is there.
    Min = minimum ? SkinWholeNumber32(minimum->Text()) : WholeOr(AnXMLNode.FindAttribute(L"Min"), 1);
    const XmlElement* maximum = AnXMLNode.FindChild(L"MeterMax");
    Max = maximum ? SkinWholeNumber32(maximum->Text()) : WholeOr(AnXMLNode.FindAttribute(L"Max"), 1);
    const XmlElement* layerIndex = AnXMLNode.FindChild(L"LayerIndex");
    LayerIndex = layerIndex ? SkinWholeNumber32(layerIndex->Text()) : WholeOr(AnXMLNode.FindAttribute(L"LayerIndex"), -1);
    const XmlElement* hideOnMute = AnXMLNode.FindChild(L"HideMeterEffectOnMute");
    HideOnMute = hideOnMute ? SkinLibraryFlag(hideOnMute->Text()) : BoolOr(AnXMLNode.FindAttribute(L"HideOnMute"), true);
    // Colorize and FileName have no child form; they are read from attributes only.
    Colorize = BoolOr(AnXMLNode.FindAttribute(L"Colorize"), false);
    FileName = TextOr(AnXMLNode.FindAttribute(L"FileName"), L"");
}

TOSDLayerOptions& TOSDLayersOptions::Add()
{
    // Each item is held by a unique_ptr, so the returned reference stays good when the vector
    // grows.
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
    // -1 in Max, the layer indexes, the step counts and ColorizationColor marks a value the skin
    // did not give.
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
    // Colorize starts true for the meter, the mute meter, the mute effect and the background.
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
    // The base constructor has already run the base reset; this runs it again, then marks the
    // secondary digit positions as not given.
    TOSDImagesOptionsEx::Reset();
}

void TOSDImagesOptionsEx::Reset()
{
    TOSDImagesOptions::Reset();
    // Nine secondary positions: the tens digit and the units digits, for each of sizes 20, 24 and
    // 32.
    for (TPoint* secondary : {&DigitalUMeterPos1_20, &DigitalTMeterPos1_20, &DigitalUMeterPos2_20,
                              &DigitalUMeterPos1_24, &DigitalTMeterPos1_24, &DigitalUMeterPos2_24,
                              &DigitalUMeterPos1_32, &DigitalTMeterPos1_32, &DigitalUMeterPos2_32}) {
        SetNotGiven(*secondary);
    }
}
