/*
 * Reads a skin description XML into TOSDImagesOptions. LoadParamsFromXMLPro loads the file once
 * per Loaded flag, and ReadSkinDescription resets the options and hands the root to one of two
 * recursive walkers chosen by the mode. The meter walker sets the information strings and the peak
 * meter's values by element name. The full walker runs each element through every LegacyKeys row,
 * matched on the element's, parent's and grandparent's names, then through OsdElements for
 * children of "OSD", then through the Layer reader, and only then through its children. A SkinWalk
 * carries the options, the optional extended object and counts of list elements dropped at
 * MaxSkinListItems; LoadOSDParamsFromNode logs those counts once, after the walk.
 */
#include "meter/SkinReader.h"

#include "meter/SkinValues.h"
#include "support/uLogger.h"
#include "support/uOptions.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"
#include "xml/XmlDocument.h"

#include <windows.h>

#include <variant>
#include <vector>

namespace {

// Sets one information string from an element named AUTHOR, WEBSITE or SKINVERSION; the caller has
// already checked that its parent is INFO, and any other name changes nothing.
void ReadInfo(const XmlElement& node, TOSDImagesOptions& options)
{
    if (node.HasName(L"AUTHOR")) options.SkinAuthor = node.Text();
    else if (node.HasName(L"WEBSITE")) options.SkinWebSite = node.Text();
    else if (node.HasName(L"SKINVERSION")) options.SkinVersion = node.Text();
}

// An element "X" or "Y" sets that coordinate of the point; any other sets nothing.
void StoreCoordinate(const XmlElement& node, TPoint& point)
{
    // The text goes through SkinWholeNumber32, so an unreadable value stores -1 rather than
    // leaving the coordinate alone.
    if (node.HasName(L"X")) point.X = SkinWholeNumber32(node.Text());
    else if (node.HasName(L"Y")) point.Y = SkinWholeNumber32(node.Text());
}

// Matches the element on its name alone: the meter reader calls this for every element whatever
// its parent, so a METERMAX anywhere in the description sets PeakMeter.Max.
void ReadPeakMeterValue(const XmlElement& node, TOSDPeakMeterOptions& peakMeter)
{
    if (node.HasName(L"METERMAX")) peakMeter.Max = SkinWholeNumber32(node.Text());
    else if (node.HasName(L"METERORIENTATION"))
        peakMeter.Orientation = TOSDCustomOptions::OrientationFromString(node.Text());
    else if (node.HasName(L"METERSTYLE")) peakMeter.Style = TOSDCustomOptions::StyleFromString(node.Text());
    else if (node.HasName(L"METERLEFTINVERT")) peakMeter.LeftInvert = SkinFlag(node.Text());
    else if (node.HasName(L"METERRIGHTINVERT")) peakMeter.RightInvert = SkinFlag(node.Text());
}

// ------------------------------------------------------------ the full reader
//
// Legacy keys are elements recognised by their own name and the names of
// their parent and grandparent; each key is one row of LegacyKeys, tested in
// the table's order for every element. The element form under "OSD" is read
// from attributes, one row of OsdElements per element name.

// The state of one walk over a description.
struct SkinWalk {
    // The options every row writes to; the walk only refers to them and does not own them.
    TOSDImagesOptions& Options;
    TOSDImagesOptionsEx* Ex;  // the same object when it has the digit positions of all sizes
    // Counts of elements dropped because their list already held MaxSkinListItems items;
    // LoadOSDParamsFromNode reports all three in one log line after the walk.
    std::size_t IgnoredTexts = 0;
    std::size_t IgnoredMeterEffects = 0;
    std::size_t IgnoredLayers = 0;
};

// A condition on the name of a parent or grandparent.
struct NameTest {
    // Only AnyName admits a missing element, so a row whose grandparent test is Is or Not never
    // fits the root or a child of the root.
    enum Mode : std::uint8_t { AnyName, Named, AnyNameBut };
    Mode How = AnyName;
    const wchar_t* Name = nullptr;

    bool Admits(const XmlElement* element) const
    {
        switch (How) {
        case AnyName:
            return true;
        case Named:
            return element && element->HasName(Name);
        case AnyNameBut:
            return element && !element->HasName(Name);
        }
        // Reached only for a Mode value outside the three named ones.
        return false;
    }
};

// The default test: the element may be missing or carry any name.
constexpr NameTest Any{};
// The element must exist and carry this name.
constexpr NameTest Is(const wchar_t* name) { return {NameTest::Named, name}; }
// The element must exist and carry any other name.
constexpr NameTest Not(const wchar_t* name) { return {NameTest::AnyNameBut, name}; }

// Says how Apply turns an element into a value; each kind has exactly one maker below, and that
// maker fixes the accessor type held in Target.
enum class ValueKind : std::uint8_t {
    Text,
    Whole,
    Flag,         // the meter's flag: 1 or "true"
    LibraryFlag,  // any non-zero number, or true in any letter case
    Colour,
    Orientation,
    Style,
    Point,    // the children "X" and "Y" as whole numbers
    ExPoint,  // the same, into a field only TOSDImagesOptionsEx has
    Area,     // the children "X", "Y", "Width" and "Height" as decimal fractions
    Element,  // the element itself is handed to a reader
};

using TextField = std::wstring& (*)(TOSDImagesOptions&);
using WholeField = std::int32_t& (*)(TOSDImagesOptions&);
using FlagField = bool& (*)(TOSDImagesOptions&);
using OrientationField = TOSDOrientation& (*)(TOSDImagesOptions&);
using StyleField = TOSDMeterStyle& (*)(TOSDImagesOptions&);
using PointField = TPoint& (*)(TOSDImagesOptions&);
using AreaField = TRectF& (*)(TOSDImagesOptions&);
using ExPointField = TPoint& (*)(TOSDImagesOptionsEx&);
using ElementReader = void (*)(const XmlElement&, SkinWalk&);
using Field = std::variant<std::monostate, TextField, WholeField, FlagField, OrientationField, StyleField, PointField,
                           AreaField, ExPointField, ElementReader>;

// One row of LegacyKeys: an element fits when its own name, its parent and its grandparent all
// pass the row's tests.
struct LegacyKey {
    NameTest Grandparent;
    NameTest Parent;
    const wchar_t* Element;  // null where the kind names the elements
    ValueKind Kind;
    Field Target;
    Field CopyTo;  // a second field that takes the same value, or none

    // Example: for <OSD><METERPOSITION><X>, the node X has parent METERPOSITION and grandparent
    // OSD, so the WholeKey row for Meter.Pos.X fits and Apply stores the number in Meter.Pos.X and
    // MeterMute.Pos.X.
    bool Fits(const XmlElement& node) const
    {
        const XmlElement* parent = node.Parent();
        return (!Element || node.HasName(Element)) && Parent.Admits(parent) &&
               Grandparent.Admits(parent ? parent->Parent() : nullptr);
    }
};

// One maker per kind, so that a row's field always has the type its kind writes.
template <typename FieldType>
constexpr Field Optional(FieldType field)
{
    // A null accessor becomes the empty monostate, so Store's get_if finds no second field and
    // writes Target only.
    return field ? Field(field) : Field();
}
constexpr LegacyKey TextKey(NameTest grandparent, NameTest parent, const wchar_t* element, TextField field)
{
    return {grandparent, parent, element, ValueKind::Text, field, {}};
}
constexpr LegacyKey WholeKey(NameTest grandparent, NameTest parent, const wchar_t* element, WholeField field,
                             WholeField copyTo = nullptr)
{
    return {grandparent, parent, element, ValueKind::Whole, field, Optional(copyTo)};
}
constexpr LegacyKey ColourKey(NameTest grandparent, NameTest parent, const wchar_t* element, WholeField field)
{
    return {grandparent, parent, element, ValueKind::Colour, field, {}};
}
constexpr LegacyKey FlagKey(NameTest grandparent, NameTest parent, const wchar_t* element, FlagField field,
                            FlagField copyTo = nullptr)
{
    return {grandparent, parent, element, ValueKind::Flag, field, Optional(copyTo)};
}
constexpr LegacyKey LibraryFlagKey(NameTest grandparent, NameTest parent, const wchar_t* element, FlagField field)
{
    return {grandparent, parent, element, ValueKind::LibraryFlag, field, {}};
}
constexpr LegacyKey OrientationKey(NameTest grandparent, NameTest parent, const wchar_t* element,
                                   OrientationField field, OrientationField copyTo = nullptr)
{
    return {grandparent, parent, element, ValueKind::Orientation, field, Optional(copyTo)};
}
constexpr LegacyKey StyleKey(NameTest grandparent, NameTest parent, const wchar_t* element, StyleField field)
{
    return {grandparent, parent, element, ValueKind::Style, field, {}};
}
// No element name is given, so every child of the parent fits; StoreCoordinate then keeps only X
// and Y.
constexpr LegacyKey PointKey(NameTest grandparent, NameTest parent, PointField field)
{
    return {grandparent, parent, nullptr, ValueKind::Point, field, {}};
}
// The grandparent is left open, and Apply skips the row entirely when the options are not a
// TOSDImagesOptionsEx.
constexpr LegacyKey ExPointKey(NameTest parent, ExPointField field)
{
    return {Any, parent, nullptr, ValueKind::ExPoint, field, {}};
}
// As with PointKey, every child fits; StoreAreaSide keeps only X, Y, Width and Height.
constexpr LegacyKey AreaKey(NameTest grandparent, NameTest parent, AreaField field)
{
    return {grandparent, parent, nullptr, ValueKind::Area, field, {}};
}
constexpr LegacyKey ElementKey(NameTest grandparent, NameTest parent, const wchar_t* element, ElementReader reader)
{
    return {grandparent, parent, element, ValueKind::Element, reader, {}};
}

// Parses an option object through its base, so that each class runs its own Parse.
void ParseThroughBase(TOSDCustomOptions& target, const XmlElement& node) { target.Parse(node); }

// Appends a new item and lets it parse the element; a full list ignores the element.
template <typename Item>
void AppendBounded(std::vector<std::unique_ptr<Item>>& list, std::size_t& ignored, const XmlElement& node)
{
    // Example: with 256 items already held, a 257th element only raises the ignored count, and
    // nothing is parsed.
    if (list.size() >= MaxSkinListItems) {
        ++ignored;
        return;
    }
    // Appended before it parses: an element that gives no values still adds its item.
    list.push_back(std::make_unique<Item>());
    ParseThroughBase(*list.back(), node);
}

// Reached from the legacy row for a MeterEffect whose parent is not OSD, and from the element form
// for one whose parent is OSD; the Not("OSD") test keeps one element from being appended twice.
void AppendMeterEffect(const XmlElement& node, SkinWalk& walk)
{
    AppendBounded(walk.Options.MeterEffects, walk.IgnoredMeterEffects, node);
}
// Text elements take the same two paths as MeterEffect, with the same split on the parent.
void AppendText(const XmlElement& node, SkinWalk& walk) { AppendBounded(walk.Options.Text, walk.IgnoredTexts, node); }
// NotificationText is read only in the element form under OSD.
void ParseNotifyText(const XmlElement& node, SkinWalk& walk) { ParseThroughBase(walk.Options.NotifyText, node); }
// CD and USB texts come from a TEXT parent through legacy rows and from an OSD parent through the
// element form; every such element parses into the same single object again.
void ParseCDText(const XmlElement& node, SkinWalk& walk) { ParseThroughBase(walk.Options.CDText, node); }
void ParseUSBDriveLetter(const XmlElement& node, SkinWalk& walk)
{
    ParseThroughBase(walk.Options.USBText.DriveLetter, node);
}
void ParseUSBFriendlyName(const XmlElement& node, SkinWalk& walk)
{
    ParseThroughBase(walk.Options.USBText.FriendlyName, node);
}

// A captureless lambda converts to the plain accessor pointer a maker takes; auto& keeps the
// field's own type, so a path naming a field of the wrong type fails to compile.
#define OPTION(path) [](TOSDImagesOptions& o) -> auto& { return o.path; }
#define OPTION_EX(path) [](TOSDImagesOptionsEx& o) -> auto& { return o.path; }

// Grandparent, parent, element, kind (by the maker), field.
constexpr LegacyKey LegacyKeys[] = {
    TextKey(Any, Is(L"INFO"), L"AUTHOR", OPTION(SkinAuthor)),
    TextKey(Any, Is(L"INFO"), L"WEBSITE", OPTION(SkinWebSite)),
    TextKey(Any, Is(L"INFO"), L"SKINVERSION", OPTION(SkinVersion)),
    WholeKey(Is(L"OSD"), Is(L"METERPOSITION"), L"X", OPTION(Meter.Pos.X), OPTION(MeterMute.Pos.X)),
    WholeKey(Is(L"OSD"), Is(L"METERPOSITION"), L"Y", OPTION(Meter.Pos.Y), OPTION(MeterMute.Pos.Y)),
    PointKey(Is(L"OSD"), Is(L"ANIMATIONPOSITION"), OPTION(AnimationPos)),
    AreaKey(Is(L"OSD"), Is(L"ActiveAreaMute"), OPTION(ActiveAreaMute)),
    AreaKey(Is(L"OSD"), Is(L"ActiveAreaVolume"), OPTION(ActiveAreaVolume)),
    PointKey(Any, Is(L"DIGITALMETERPOSITIONUNITS"), OPTION(DigitalMeter.UnitsPos)),
    PointKey(Any, Is(L"DIGITALMETERPOSITIONUNITS1"), OPTION(DigitalMeter.UnitsPos1)),
    PointKey(Any, Is(L"DIGITALMETERPOSITIONUNITS2"), OPTION(DigitalMeter.UnitsPos2)),
    PointKey(Any, Is(L"DIGITALMETERPOSITIONTENS"), OPTION(DigitalMeter.TensPos)),
    PointKey(Any, Is(L"DIGITALMETERPOSITIONTENS1"), OPTION(DigitalMeter.TensPos1)),
    PointKey(Any, Is(L"DIGITALMETERPOSITIONHUNDREDS"), OPTION(DigitalMeter.HundredsPos)),
    OrientationKey(Any, Any, L"DIGITALMETERORIENTATION", OPTION(DigitalMeter.Orientation)),
    FlagKey(Any, Any, L"DIGITALMETERHIDEZEROUNITS", OPTION(DigitalMeter.HideZeroUnits)),
    FlagKey(Any, Any, L"DIGITALMETERHIDEZEROTENS", OPTION(DigitalMeter.HideZeroTens)),
    FlagKey(Any, Any, L"DIGITALMETERHIDEZEROHUNDREDS", OPTION(DigitalMeter.HideZeroHundreds)),

    ExPointKey(Is(L"DIGITALMETERPOSITIONUNITS_20"), OPTION_EX(DigitalUMeterPos_20)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONUNITS1_20"), OPTION_EX(DigitalUMeterPos1_20)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONUNITS2_20"), OPTION_EX(DigitalUMeterPos2_20)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONTENS_20"), OPTION_EX(DigitalTMeterPos_20)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONTENS1_20"), OPTION_EX(DigitalTMeterPos1_20)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONHUNDREDS_20"), OPTION_EX(DigitalHMeterPos_20)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONUNITS_24"), OPTION_EX(DigitalUMeterPos_24)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONUNITS1_24"), OPTION_EX(DigitalUMeterPos1_24)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONUNITS2_24"), OPTION_EX(DigitalUMeterPos2_24)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONTENS_24"), OPTION_EX(DigitalTMeterPos_24)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONTENS1_24"), OPTION_EX(DigitalTMeterPos1_24)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONHUNDREDS_24"), OPTION_EX(DigitalHMeterPos_24)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONUNITS_32"), OPTION_EX(DigitalUMeterPos_32)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONUNITS1_32"), OPTION_EX(DigitalUMeterPos1_32)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONUNITS2_32"), OPTION_EX(DigitalUMeterPos2_32)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONTENS_32"), OPTION_EX(DigitalTMeterPos_32)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONTENS1_32"), OPTION_EX(DigitalTMeterPos1_32)),
    ExPointKey(Is(L"DIGITALMETERPOSITIONHUNDREDS_32"), OPTION_EX(DigitalHMeterPos_32)),

    ElementKey(Any, Not(L"OSD"), L"MeterEffect", AppendMeterEffect),
    ElementKey(Any, Not(L"OSD"), L"Text", AppendText),
    ElementKey(Any, Is(L"TEXT"), L"CDDriveLetter", ParseCDText),
    ElementKey(Any, Is(L"TEXT"), L"USBDriveLetter", ParseUSBDriveLetter),
    ElementKey(Any, Is(L"TEXT"), L"USBFriendlyName", ParseUSBFriendlyName),
    FlagKey(Any, Is(L"OSD"), L"HIDEMETERONMUTE", OPTION(Meter.HideOnMute), OPTION(MeterMute.HideOnMute)),
    WholeKey(Any, Is(L"OSD"), L"FADESTEPS", OPTION(FadeSteps)),
    WholeKey(Any, Is(L"OSD"), L"SHOWSTEPS", OPTION(ShowSteps)),
    WholeKey(Any, Is(L"OSD"), L"ANIMATIONMAX", OPTION(AnimationCount)),
    WholeKey(Any, Is(L"OSD"), L"ANIMATIONSPEED", OPTION(AnimationSpeed)),
    WholeKey(Any, Is(L"OSD"), L"ANIMATIONLAYERINDEX", OPTION(AnimationLayerIndex)),
    WholeKey(Any, Is(L"OSD"), L"METERMIN", OPTION(Meter.Min), OPTION(MeterMute.Min)),
    WholeKey(Any, Is(L"OSD"), L"METERMAX", OPTION(Meter.Max), OPTION(MeterMute.Max)),
    OrientationKey(Any, Is(L"OSD"), L"METERORIENTATION", OPTION(Meter.Orientation), OPTION(MeterMute.Orientation)),
    LibraryFlagKey(Any, Is(L"OSD"), L"COLORIZATION", OPTION(FColorize)),
    ColourKey(Any, Is(L"OSD"), L"ColorizationColor", OPTION(ColorizationColor)),
    WholeKey(Any, Is(L"PEAKMETER"), L"METERMAX", OPTION(PeakMeter.Max)),
    OrientationKey(Any, Is(L"PEAKMETER"), L"METERORIENTATION", OPTION(PeakMeter.Orientation)),
    StyleKey(Any, Is(L"PEAKMETER"), L"METERSTYLE", OPTION(PeakMeter.Style)),
    WholeKey(Any, Is(L"PEAKMETER"), L"LAYERINDEX", OPTION(PeakMeter.LayerIndex)),
    FlagKey(Any, Is(L"PEAKMETER"), L"SHOWPEAKMETER", OPTION(PeakMeter.Show)),
    FlagKey(Any, Is(L"PEAKMETER"), L"METERLEFTINVERT", OPTION(PeakMeter.LeftInvert)),
    FlagKey(Any, Is(L"PEAKMETER"), L"METERRIGHTINVERT", OPTION(PeakMeter.RightInvert)),
    PointKey(Is(L"PEAKMETER"), Is(L"METERLEFTPOSITION"), OPTION(PeakMeter.LeftPos)),
    PointKey(Is(L"PEAKMETER"), Is(L"METERRIGHTPOSITION"), OPTION(PeakMeter.RightPos)),
    PointKey(Is(L"MUTEEFFECT"), Is(L"MUTEPOSITION"), OPTION(MuteEffect.Pos)),
    WholeKey(Any, Is(L"MUTEEFFECT"), L"LayerIndex", OPTION(MuteEffect.LayerIndex)),
    FlagKey(Any, Is(L"MUTEEFFECT"), L"ShowMuteEffect", OPTION(MuteEffect.Show)),
};

#undef OPTION
#undef OPTION_EX

// Value must be exactly the field type, because the accessor type is spelled from it:
// SkinWholeNumber32 and SkinColour give int32_t for WholeField, and SkinFlag gives bool for
// FlagField.
template <typename Value>
void Store(const LegacyKey& key, TOSDImagesOptions& options, const Value& value)
{
    using Accessor = Value& (*)(TOSDImagesOptions&);
    // std::get throws std::bad_variant_access if Target holds another accessor type; the makers
    // keep kind and accessor in step.
    std::get<Accessor>(key.Target)(options) = value;
    if (const auto* copyTo = std::get_if<Accessor>(&key.CopyTo)) (*copyTo)(options) = value;
}

// Each side is a decimal fraction read with the user's decimal separator; text SkinFloat cannot
// read stores 0.
void StoreAreaSide(const XmlElement& node, TRectF& area)
{
    if (node.HasName(L"X")) area.X = SkinFloat(node.Text());
    else if (node.HasName(L"Y")) area.Y = SkinFloat(node.Text());
    else if (node.HasName(L"Width")) area.Width = SkinFloat(node.Text());
    else if (node.HasName(L"Height")) area.Height = SkinFloat(node.Text());
}

// Converts the element's text to the row's kind and writes it; the Point, ExPoint, Area and
// Element kinds look at the element itself rather than only at its text.
void Apply(const LegacyKey& key, const XmlElement& node, SkinWalk& walk)
{
    TOSDImagesOptions& options = walk.Options;
    const std::wstring& text = node.Text();
    switch (key.Kind) {
    case ValueKind::Text:
        Store(key, options, text);
        break;
    case ValueKind::Whole:
        Store(key, options, SkinWholeNumber32(text));
        break;
    case ValueKind::Flag:
        Store(key, options, SkinFlag(text));
        break;
    case ValueKind::LibraryFlag:
        Store(key, options, SkinLibraryFlag(text));
        break;
    case ValueKind::Colour:
        Store(key, options, SkinColour(text));
        break;
    case ValueKind::Orientation:
        Store(key, options, TOSDCustomOptions::OrientationFromString(text));
        break;
    case ValueKind::Style:
        Store(key, options, TOSDCustomOptions::StyleFromString(text));
        break;
    case ValueKind::Point:
        StoreCoordinate(node, std::get<PointField>(key.Target)(options));
        break;
    case ValueKind::ExPoint:
        if (walk.Ex) StoreCoordinate(node, std::get<ExPointField>(key.Target)(*walk.Ex));
        break;
    case ValueKind::Area:
        StoreAreaSide(node, std::get<AreaField>(key.Target)(options));
        break;
    case ValueKind::Element:
        std::get<ElementReader>(key.Target)(node, walk);
        break;
    }
}

// --- the element form: children of "OSD", values in attributes

TOSDOrientation OrientationAttribute(const XmlElement& node)
{
    // A missing attribute is passed on as empty text, so the orientation is then whatever
    // OrientationFromString returns for that.
    return TOSDCustomOptions::OrientationFromString(TextOr(node.FindAttribute(L"Orientation"), L""));
}

// What "Meter" and "MeterMute" share.
void ReadMeterAttributes(const XmlElement& node, TOSDMeterOptions& meter)
{
    // Every field is written, from its attribute or from a default, so an element form overwrites
    // any value an earlier legacy key set for the same meter.
    meter.Orientation = OrientationAttribute(node);
    meter.Pos = PointFromAttributes(node);
    // Absent Min and Max both default to 1; a present but unreadable value becomes -1 through
    // WholeOr.
    meter.Min = WholeOr(node.FindAttribute(L"Min"), 1);
    meter.Max = WholeOr(node.FindAttribute(L"Max"), 1);
    meter.Colorize = BoolOr(node.FindAttribute(L"Colorize"), false);
}

void ReadBackground(const XmlElement& node, SkinWalk& walk)
{
    walk.Options.Background.Colorize = BoolOr(node.FindAttribute(L"Colorize"), false);
}

void ReadMeter(const XmlElement& node, SkinWalk& walk)
{
    ReadMeterAttributes(node, walk.Options.Meter);
    // Only Meter reads HideOnMute in the element form, defaulting to true; MeterMute keeps
    // whatever value it already held.
    walk.Options.Meter.HideOnMute = BoolOr(node.FindAttribute(L"HideOnMute"), true);
}

void ReadMeterMute(const XmlElement& node, SkinWalk& walk) { ReadMeterAttributes(node, walk.Options.MeterMute); }

void ReadMuteEffect(const XmlElement& node, SkinWalk& walk)
{
    TOSDMuteEffectOptions& effect = walk.Options.MuteEffect;
    // In the element form the attribute Enable, not Show, turns the effect on; it is off when
    // missing or empty.
    effect.Show = BoolOr(node.FindAttribute(L"Enable"), false);
    effect.Pos = PointFromAttributes(node);
    effect.LayerIndex = WholeOr(node.FindAttribute(L"LayerIndex"), -1);
    effect.Colorize = BoolOr(node.FindAttribute(L"Colorize"), false);
}

// The digit children of "DigitalMeter"; a missing child leaves its fields alone.
struct DigitChild {
    const wchar_t* Name;
    TPoint TOSDDigitalMeterOptions::*Pos;
    bool TOSDDigitalMeterOptions::*HideZero;  // null where the child has no "HideZero"
};
// ReadDigitalMeter reads these rows in this order; only Hundreds, Tens and Units have a HideZero
// flag.
constexpr DigitChild DigitChildren[] = {
    {L"Hundreds", &TOSDDigitalMeterOptions::HundredsPos, &TOSDDigitalMeterOptions::HideZeroHundreds},
    {L"Tens", &TOSDDigitalMeterOptions::TensPos, &TOSDDigitalMeterOptions::HideZeroTens},
    {L"Tens1", &TOSDDigitalMeterOptions::TensPos1, nullptr},
    {L"Units", &TOSDDigitalMeterOptions::UnitsPos, &TOSDDigitalMeterOptions::HideZeroUnits},
    {L"Units1", &TOSDDigitalMeterOptions::UnitsPos1, nullptr},
    {L"Units2", &TOSDDigitalMeterOptions::UnitsPos2, nullptr},
};

void ReadDigitalMeter(const XmlElement& node, SkinWalk& walk)
{
    TOSDDigitalMeterOptions& digits = walk.Options.DigitalMeter;
    // The orientation is set even when the attribute is missing, unlike the digit fields, which a
    // missing child leaves alone.
    digits.Orientation = OrientationAttribute(node);
    for (const DigitChild& digit : DigitChildren) {
        const XmlElement* child = node.FindChild(digit.Name);
        if (!child) continue;
        // .* through the row's member pointer picks the field, so the Tens row writes TensPos and
        // HideZeroTens.
        if (digit.HideZero) digits.*digit.HideZero = BoolOr(child->FindAttribute(L"HideZero"), false);
        digits.*digit.Pos = PointFromAttributes(*child);
    }
}

void ReadPeakMeter(const XmlElement& node, SkinWalk& walk)
{
    TOSDPeakMeterOptions& peak = walk.Options.PeakMeter;
    peak.Show = BoolOr(node.FindAttribute(L"Enable"), false);
    // A missing Style is read as "mono"; Max defaults to 100 and LayerIndex to -1.
    peak.Style = TOSDCustomOptions::StyleFromString(TextOr(node.FindAttribute(L"Style"), L"mono"));
    peak.Orientation = OrientationAttribute(node);
    peak.LayerIndex = WholeOr(node.FindAttribute(L"LayerIndex"), -1);
    peak.Colorize = BoolOr(node.FindAttribute(L"Colorize"), false);
    peak.Max = WholeOr(node.FindAttribute(L"Max"), 100);
    // A missing channel child keeps that channel's earlier position and inversion.
    if (const XmlElement* left = node.FindChild(L"LeftChannel")) {
        peak.LeftPos = PointFromAttributes(*left);
        peak.LeftInvert = BoolOr(left->FindAttribute(L"Inverse"), false);
    }
    if (const XmlElement* right = node.FindChild(L"RightChannel")) {
        peak.RightPos = PointFromAttributes(*right);
        peak.RightInvert = BoolOr(right->FindAttribute(L"Inverse"), false);
    }
}

// One row of the element form: a child of OSD with this name is handed to Read.
struct OsdElement {
    const wchar_t* Element;
    ElementReader Read;
};
// Each row whose name matches runs; the names here are all different, so an element meets at most
// one row.
constexpr OsdElement OsdElements[] = {
    {L"Background", ReadBackground},
    {L"Meter", ReadMeter},
    {L"MeterMute", ReadMeterMute},
    {L"MeterEffect", AppendMeterEffect},
    {L"MeterMuteEffect", ReadMuteEffect},
    {L"DigitalMeter", ReadDigitalMeter},
    {L"PeakMeter", ReadPeakMeter},
    {L"Text", AppendText},
    {L"NotificationText", ParseNotifyText},
    {L"CDDriveLetter", ParseCDText},
    {L"USBDriveLetter", ParseUSBDriveLetter},
    {L"USBFriendlyName", ParseUSBFriendlyName},
};

// A "Layer" element in a "Layers" element, wherever that stands.
void ReadLayer(const XmlElement& node, SkinWalk& walk)
{
    TOSDLayersOptions& layers = walk.Options.Layers;
    // The same bound as AppendBounded, with a count of its own.
    if (layers.Count() >= MaxSkinListItems) {
        ++walk.IgnoredLayers;
        return;
    }
    // The layer is added before its attributes are read, so each Layer element adds one item: with
    // no attributes it has an empty image name, LayerIndex -1, position 0,0, is enabled and is not
    // colourised.
    TOSDLayerOptions& layer = layers.Add();
    layer.SetFileName(TextOr(node.FindAttribute(L"Image"), L""));
    layer.SetLayerIndex(WholeOr(node.FindAttribute(L"LayerIndex"), -1));
    TPoint& position = layer.Position();
    position.X = WholeOr(node.FindAttribute(L"X"), 0);
    position.Y = WholeOr(node.FindAttribute(L"Y"), 0);
    layer.SetEnable(BoolOr(node.FindAttribute(L"Enable"), true));
    layer.SetColorize(BoolOr(node.FindAttribute(L"Colorize"), false));
}

// One element, then its children in order.
void WalkDescription(const XmlElement& node, SkinWalk& walk)
{
    // No row stops the scan: each row that fits is applied, in table order.
    for (const LegacyKey& key : LegacyKeys) {
        if (key.Fits(node)) Apply(key, node, walk);
    }
    // Children of OSD also go through the element form, after the legacy rows have seen them.
    if (node.HasParentNamed(L"OSD")) {
        for (const OsdElement& form : OsdElements) {
            if (node.HasName(form.Element)) form.Read(node, walk);
        }
    }
    if (node.HasName(L"Layer") && node.HasParentNamed(L"Layers")) ReadLayer(node, walk);
    // Depth first in document order, so for a field set by several elements the last one wins; the
    // recursion goes as deep as the description.
    for (const auto& child : node.Children()) WalkDescription(*child, walk);
}

// Any mode other than the two named reads nothing, and the options stay as Reset left them.
void ReadWithReader(const XmlElement& root, TOSDImagesOptions& options, std::uint8_t mode)
{
    switch (mode) {
    case SkinReadMeter:
        LoadAudioMeterParamsFromNode(&root, options);
        break;
    case SkinReadFull:
        LoadOSDParamsFromNode(&root, options);
        break;
    default:
        break;
    }
}

}  // namespace

void LoadAudioMeterParamsFromNode(const XmlElement* Node, TOSDImagesOptions& Options)
{
    // A description reads in well under a millisecond, so no window messages
    // are let through here: a handler run in the middle could free or reset
    // the options being filled.
    if (!Node) return;
    // A node under INFO sets an information string, an X or Y under either channel position sets
    // that channel's coordinate, and the peak meter's fields match on the node's name alone; one
    // node can pass several of these tests.
    if (Node->HasParentNamed(L"INFO")) ReadInfo(*Node, Options);
    if (Node->HasParentNamed(L"METERLEFTPOSITION")) StoreCoordinate(*Node, Options.PeakMeter.LeftPos);
    if (Node->HasParentNamed(L"METERRIGHTPOSITION")) StoreCoordinate(*Node, Options.PeakMeter.RightPos);
    ReadPeakMeterValue(*Node, Options.PeakMeter);
    // Children are read after their parent and in document order, so the last of several equal
    // keys wins.
    for (const auto& child : Node->Children()) LoadAudioMeterParamsFromNode(child.get(), Options);
}

void LoadOSDParamsFromNode(const XmlElement* Node, TOSDImagesOptions& Options)
{
    // No window messages run during the walk, as in the meter's reader: a
    // handler run halfway could reset or free the options being filled.
    if (!Node) return;
    // dynamic_cast gives null when Options is not a TOSDImagesOptionsEx, and the ExPoint rows are
    // then skipped.
    SkinWalk walk{Options, dynamic_cast<TOSDImagesOptionsEx*>(&Options)};
    WalkDescription(*Node, walk);
    // One line for the whole walk, however many elements were dropped: 300 Text elements keep 256
    // items and report 44 ignored Text elements.
    if (walk.IgnoredTexts || walk.IgnoredMeterEffects || walk.IgnoredLayers) {
        Logger().Error(L"Error LoadOSDParamsFromNode: a list keeps at most " + std::to_wstring(MaxSkinListItems) +
                       L" items; ignored " + std::to_wstring(walk.IgnoredTexts) + L" Text, " +
                       std::to_wstring(walk.IgnoredMeterEffects) + L" MeterEffect and " +
                       std::to_wstring(walk.IgnoredLayers) + L" Layer elements");
    }
}

void ReadSkinDescription(const XmlElement& Root, TOSDImagesOptions& Options, std::uint8_t Mode)
{
    // Reset comes first because both readers set only the fields a description names; without it,
    // values from an earlier skin would remain.
    Options.Reset();
    ReadWithReader(Root, Options, Mode);
}

bool LoadParamsFromXMLPro(const std::wstring& FileName, TOSDImagesOptions& Options, bool& Loaded,
                          std::uint8_t Mode)
{
    // While Loaded is true the call does nothing and answers true, whatever FileName or Mode.
    if (Loaded) return true;
    if (!FileExists(FileName)) {
        Loaded = false;
        if (DebugMode) Logger().Error(L"Error LoadParamsFromXMLPro: FileName " + FileName + L" does not exists");
        return false;
    }
    try {
        // Anything derived from std::exception that is thrown while loading or reading is caught
        // below.
        const XmlDocument document = XmlDocument::LoadFromFile(FileName);
        ReadSkinDescription(document.Root(), Options, Mode);
        // Set only after the read returns, so a read that throws leaves Loaded false.
        Loaded = true;
        return true;
    } catch (const std::exception& e) {
        Logger().Error(L"Error LoadParamsFromXMLPro: FileName = " + FileName + L", " + ExceptionMessage(e));
        Loaded = false;
        // throw; passes the caught exception on unchanged, after it has been logged and Loaded has
        // been cleared.
        if (DebugMode) throw;
        return false;
    }
}
