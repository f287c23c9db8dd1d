// The full reader of on-screen display descriptions: the value kinds it adds,
// a table of description snippets against every field of the options, one
// whole description read end to end, the bound on list items, and the tint a
// description's colour gives to the level pictures.
#include "meter/MeterPicture.h"
#include "meter/SkinReader.h"
#include "meter/SkinValues.h"

#include "support/CapturedLog.h"
#include "support/TestSupport.h"
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Converts wide text to UTF-8 in two passes of WideCharToMultiByte: the first, with no output
// buffer, returns the byte count, and the second fills a string of exactly that size. The tests
// need narrow strings because gtest trace labels and the FieldMap values are std::string.
std::string Utf8(const std::wstring& text)
{
    // An empty input returns at once, so the conversion is never asked to handle a length of zero.
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    // The buffer is sized by the first pass and filled in place by the second, so the result has
    // no trailing null of its own.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Sets the decimal separator of the user's regional settings for the life of
// the object.
class ScopedDecimalSeparator {
public:
    // Saves the current separator before setting the new one. This order is what lets the
    // destructor put the user's own setting back. The EXPECT checks use non-fatal assertions,
    // because gtest's fatal ASSERT macros cannot be used inside a constructor.
    explicit ScopedDecimalSeparator(const wchar_t* separator)
    {
        wchar_t previous[8]{};
        // The old value is read into a zero-filled buffer, so whatever the call writes ends with a
        // null.
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, previous, static_cast<int>(std::size(previous)));
        previous_ = previous;
        EXPECT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator));
        // Confirms that the library's reading of the user setting now reports the new separator,
        // so the cases that follow really run under the separator they name.
        EXPECT_EQ(UserDecimalSeparator(), separator);
    }
    // Copying is deleted so that the saved separator is restored by exactly one destructor.
    ScopedDecimalSeparator(const ScopedDecimalSeparator&) = delete;
    ScopedDecimalSeparator& operator=(const ScopedDecimalSeparator&) = delete;
    // Restores the saved separator whether the test passed or failed. The regional setting belongs
    // to the user, not to the process, so without this it would outlive the test run.
    ~ScopedDecimalSeparator() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, previous_.c_str()); }

private:
    // The separator that was in force before construction, written back on destruction.
    std::wstring previous_;
};

// ReadDecimal is given the separator explicitly, so these cases do not depend on the user's
// regional settings. Each case pairs an input and a separator with either the expected value or no
// value.
TEST(SkinValueKinds, DecimalFractions)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* separator;
        // An empty optional means the text must be rejected.
        std::optional<double> value;
    };
    // Only the separator that is passed counts, so "12.5" with a comma is rejected. Surrounding
    // spaces, a leading sign, a bare leading or trailing separator, and an exponent with a sign in
    // either letter case are all accepted. Group spaces, unit suffixes, hex, inf, nan and values
    // beyond a float such as 1e39 are rejected. The last case shows that a separator may be longer
    // than one character: "3::25" reads as 3.25.
    const Case cases[] = {
        {L"12.5", L".", 12.5},   {L"12,5", L",", 12.5},     {L"12.5", L",", std::nullopt}, {L"12,5", L".", std::nullopt},
        {L"-0.25", L".", -0.25}, {L"+3", L".", 3.0},        {L" 7 ", L".", 7.0},           {L".5", L".", 0.5},
        {L"5.", L".", 5.0},      {L"1e2", L".", 100.0},     {L"1,5E-1", L",", 0.15},       {L"2e+3", L".", 2000.0},
        {L"1e", L".", std::nullopt}, {L"e2", L".", std::nullopt}, {L".", L".", std::nullopt}, {L"", L".", std::nullopt},
        {L"1 000", L".", std::nullopt}, {L"12px", L".", std::nullopt}, {L"0x10", L".", std::nullopt},
        {L"1e39", L".", std::nullopt},  // beyond a float
        {L"inf", L".", std::nullopt},   {L"nan", L".", std::nullopt},
        {L"1\u00a0000,5", L"\u00a0", std::nullopt},
        {L"3::25", L"::", 3.25},  // a separator of more than one character
    };
    for (const auto& c : cases) {
        // The label puts brackets around the text and the separator, so leading or trailing spaces
        // in them show up in a failure message.
        SCOPED_TRACE(Utf8(std::wstring(L"[") + c.text + L"] with [" + c.separator + L"]"));
        const auto value = ReadDecimal(c.text, c.separator);
        // This is a fatal check on presence first, so a case that wrongly returns nothing stops
        // before the missing value is dereferenced.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            // EXPECT_DOUBLE_EQ allows a few units in the last place, so a value such as 0.15 read
            // from "1,5E-1" compares even though it is not exact in binary.
            EXPECT_DOUBLE_EQ(*value, *c.value);
        }
    }
}

// Checks how the library reads flags and colours. Numbers here are read with the user's decimal
// separator, which is set to a comma for the whole test.
TEST(SkinValueKinds, LibraryFlagsAndColours)
{
    // With a comma in force, "0,5" reads as a number and "0.5" does not. That is why the two give
    // different flags below.
    ScopedDecimalSeparator comma(L",");
    struct FlagCase {
        const wchar_t* text;
        bool value;
    };
    // A flag is true for any number that reads and is not zero, including negatives and fractions.
    // It is also true for "true" in the three letter cases listed. Anything else is false: zero,
    // "yes", text with a leading space, "$1", an unreadable number and empty text.
    const FlagCase flags[] = {
        {L"1", true},    {L"2", true},      {L"-1", true},   {L"0,5", true},  {L"TRUE", true},  {L"True", true},
        {L"true", true}, {L"0", false},     {L"0,0", false}, {L"0.5", false}, {L"false", false}, {L"yes", false},
        {L"", false},    {L" true", false}, {L"$1", false},
    };
    for (const auto& c : flags) EXPECT_EQ(SkinLibraryFlag(c.text), c.value) << Utf8(c.text);

    struct ColourCase {
        const wchar_t* text;
        std::uint32_t value;
    };
    // A "#" followed by eight hex digits reads as ARGB, and anything after the eighth digit is
    // ignored. The alpha passes through a whole percent: 0x80 is 128, about 50.2 percent, which is
    // kept as 50, and 50 percent of 255 gives 127, or 0x7F. Six digits, names and empty text all
    // give 0xFFFFFFFF. Plain decimals and "$" hex read as whole numbers with no alpha added, and
    // -16777216 is 0xFF000000 in two's complement.
    const ColourCase colours[] = {
        {L"#FFFF0000", 0xFFFF0000u},  {L"#80FF0000", 0x7FFF0000u},   // the alpha through a whole percent
        {L"#ff102030x", 0xFF102030u}, {L"#FF0000", 0xFFFFFFFFu},      // six digits: a whole number that does not read
        {L"16711680", 0x00FF0000u},   {L"$FF00", 0x0000FF00u},       {L"-16777216", 0xFF000000u},
        {L"red", 0xFFFFFFFFu},        {L"", 0xFFFFFFFFu},
    };
    // The result is cast to unsigned 32 bits so that it compares bit for bit with the hex
    // literals, whatever signed type SkinColour returns.
    for (const auto& c : colours)
        EXPECT_EQ(static_cast<std::uint32_t>(SkinColour(c.text)), c.value) << Utf8(c.text);
}

TEST(SkinValueKinds, AttributesAndChildrenWithDefaults)
{
    // The attributes cover present, empty and unreadable values. The element has two children with
    // the same name and one empty child.
    const auto document = XmlDocument::LoadFromBytes(
        "<E Whole=\"7\" EmptyWhole=\"\" Flag=\"yes\" EmptyFlag=\"\" On=\"1\" Name=\"\">"
        "<Child>3</Child><Child>4</Child><Empty/></E>");
    const XmlElement& e = document.Root();
    EXPECT_EQ(WholeOr(e.FindAttribute(L"Whole"), 5), 7);
    // An attribute that is present but empty gives -1, not the fallback. The fallback 5 is used
    // only when the attribute is absent.
    EXPECT_EQ(WholeOr(e.FindAttribute(L"EmptyWhole"), 5), -1);
    EXPECT_EQ(WholeOr(e.FindAttribute(L"Missing"), 5), 5);
    // ChildText matches the name without regard to letter case, so "child" finds "Child". It takes
    // the first match, which is 3, not 4.
    EXPECT_EQ(WholeOr(ChildText(e, L"child"), 5), 3);  // the first of that name
    // An empty child element behaves like an empty attribute and gives -1.
    EXPECT_EQ(WholeOr(ChildText(e, L"Empty"), 5), -1);
    // "yes" is not a recognised true value, so it gives false even with a true fallback.
    EXPECT_FALSE(BoolOr(e.FindAttribute(L"Flag"), true));
    EXPECT_TRUE(BoolOr(e.FindAttribute(L"EmptyFlag"), true));
    EXPECT_TRUE(BoolOr(e.FindAttribute(L"Missing"), true));
    // "1" gives true even with a false fallback.
    EXPECT_TRUE(BoolOr(e.FindAttribute(L"On"), false));
    // An empty attribute that is present stays empty; only an absent one takes the fallback.
    EXPECT_EQ(TextOr(e.FindAttribute(L"Name"), L"x"), L"");
    EXPECT_EQ(TextOr(e.FindAttribute(L"Missing"), L"x"), L"x");
    // AttributeOrChild looks at the attribute first and then at a child of the same name. It
    // returns null when there is neither.
    EXPECT_EQ(*AttributeOrChild(e, L"Whole"), L"7");
    EXPECT_EQ(*AttributeOrChild(e, L"Child"), L"3");
    EXPECT_EQ(AttributeOrChild(e, L"Missing"), nullptr);
}

// ------------------------------------------------------------ every field as text

using FieldMap = std::map<std::string, std::string>;

// Each Text overload turns one kind of field into the string stored in a FieldMap, so expected
// values in the tables are written as plain text.
std::string Text(bool value) { return value ? "true" : "false"; }
std::string Text(std::int32_t value) { return std::to_string(value); }
std::string Text(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}
std::string Text(const std::wstring& value) { return Utf8(value); }
// Prints the bit pattern as "#" and eight uppercase hex digits. The cast to unsigned keeps
// negative values readable: -16777216 prints "#FF000000".
std::string Colour(std::int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%08X", static_cast<unsigned>(value));
    return buffer;
}
// The table is indexed by the enum's numeric value, so its order must match the enum's. A value
// beyond the table prints "?" instead of reading past the end.
std::string Text(TOSDOrientation value)
{
    static const char* const names[] = {"ooNone",           "ooBitMoveUp",  "ooBitMoveRight", "ooBitStripBottom",
                                        "ooBitStripRight", "ooHorizontal", "ooVertical",     "ooRotate"};
    return value < std::size(names) ? names[value] : "?";
}
// Any style other than omsStereo prints as "omsMono".
std::string Text(TOSDMeterStyle value) { return value == omsStereo ? "omsStereo" : "omsMono"; }

// A point becomes two keys under the given name, one ending ".X" and one ending ".Y".
void Add(FieldMap& fields, const std::string& name, const TPoint& point)
{
    fields[name + ".X"] = Text(point.X);
    fields[name + ".Y"] = Text(point.Y);
}

// A rectangle becomes four float keys under the given name.
void Add(FieldMap& fields, const std::string& name, const TRectF& rect)
{
    fields[name + ".X"] = Text(rect.X);
    fields[name + ".Y"] = Text(rect.Y);
    fields[name + ".Width"] = Text(rect.Width);
    fields[name + ".Height"] = Text(rect.Height);
}

// Records the fields every text has through its accessors. It then adds the mute fields only when
// the object is a TOSDTextOptions, and the rectangle only when it is a TOSDNotifyTextOptions. Keys
// missing for a class make Expected drop changes aimed at them.
void Add(FieldMap& fields, const std::string& name, const TOSDCustomTextOptions& text)
{
    fields[name + ".FontName"] = Text(text.FontName());
    fields[name + ".Text"] = Text(text.Text());
    fields[name + ".FontItalic"] = Text(text.FontItalic());
    fields[name + ".FontBold"] = Text(text.FontBold());
    fields[name + ".Color"] = Colour(text.Color());
    fields[name + ".Alignment"] = Text(text.Alignment());
    fields[name + ".LayerIndex"] = Text(text.LayerIndex());
    fields[name + ".Size"] = Text(text.Size());
    fields[name + ".Show"] = Text(text.Show());
    Add(fields, name + ".Position", text.Position);
    // dynamic_cast on a pointer yields null for any other dynamic type, so the branch is skipped
    // without an exception.
    if (const auto* muted = dynamic_cast<const TOSDTextOptions*>(&text)) {
        fields[name + ".HideOnMute"] = Text(muted->HideOnMute());
        fields[name + ".FormatMute"] = Text(muted->FormatMute());
        fields[name + ".Format"] = Text(muted->Format());
        fields[name + ".ColorMute"] = Colour(muted->ColorMute());
    }
    if (const auto* notify = dynamic_cast<const TOSDNotifyTextOptions*>(&text)) Add(fields, name + ".Rect", notify->Rect);
}

// Keys for a meter that, unlike an effect, has no Show, LayerIndex or FileName fields.
void Add(FieldMap& fields, const std::string& name, const TOSDMeterOptions& meter)
{
    fields[name + ".Orientation"] = Text(meter.Orientation);
    Add(fields, name + ".Pos", meter.Pos);
    fields[name + ".Min"] = Text(meter.Min);
    fields[name + ".Max"] = Text(meter.Max);
    fields[name + ".HideOnMute"] = Text(meter.HideOnMute);
    fields[name + ".Colorize"] = Text(meter.Colorize);
}

// Keys for one meter effect, used both for list items and with the "MeterEffects[i]" prefix.
void Add(FieldMap& fields, const std::string& name, const TOSDMeterEffectOptions& effect)
{
    fields[name + ".Show"] = Text(effect.Show);
    fields[name + ".Orientation"] = Text(effect.Orientation);
    Add(fields, name + ".Pos", effect.Pos);
    fields[name + ".Min"] = Text(effect.Min);
    fields[name + ".Max"] = Text(effect.Max);
    fields[name + ".LayerIndex"] = Text(effect.LayerIndex);
    fields[name + ".HideOnMute"] = Text(effect.HideOnMute);
    fields[name + ".Colorize"] = Text(effect.Colorize);
    fields[name + ".FileName"] = Text(effect.FileName);
}

// Keys for a layer, all read through accessor methods rather than fields.
void Add(FieldMap& fields, const std::string& name, const TOSDLayerOptions& layer)
{
    fields[name + ".FileName"] = Text(layer.FileName());
    fields[name + ".LayerIndex"] = Text(layer.LayerIndex());
    fields[name + ".Enable"] = Text(layer.Enable());
    Add(fields, name + ".Position", layer.Position());
    fields[name + ".Colorize"] = Text(layer.Colorize());
}

// Builds a list item prefix from a list name and an index: ("Text", 3) gives "Text[3]".
std::string Item(const char* list, std::size_t index) { return std::string(list) + "[" + std::to_string(index) + "]"; }

// Flattens every field of the options into one name-to-text map. Comparing whole maps catches the
// fields a read was meant to set and also any it changed by mistake.
FieldMap Fields(const TOSDImagesOptions& o)
{
    FieldMap f;
    f["Colorize"] = Text(o.Colorize());
    f["SkinAuthor"] = Text(o.SkinAuthor);
    f["SkinWebSite"] = Text(o.SkinWebSite);
    f["SkinVersion"] = Text(o.SkinVersion);
    f["SkinName"] = Text(o.SkinName);
    f["Height"] = Text(o.Height);
    f["Width"] = Text(o.Width);
    Add(f, "ActiveAreaMute", o.ActiveAreaMute);
    Add(f, "ActiveAreaVolume", o.ActiveAreaVolume);
    f["Background.Colorize"] = Text(o.Background.Colorize);
    f["BackgroundMute.Colorize"] = Text(o.BackgroundMute.Colorize);
    Add(f, "Meter", o.Meter);
    Add(f, "MeterMute", o.MeterMute);
    // The peak meter's fields are listed here one by one rather than through an Add overload.
    const auto& peak = o.PeakMeter;
    f["PeakMeter.Show"] = Text(peak.Show);
    f["PeakMeter.Colorize"] = Text(peak.Colorize);
    f["PeakMeter.Orientation"] = Text(peak.Orientation);
    Add(f, "PeakMeter.LeftPos", peak.LeftPos);
    Add(f, "PeakMeter.RightPos", peak.RightPos);
    f["PeakMeter.LeftInvert"] = Text(peak.LeftInvert);
    f["PeakMeter.RightInvert"] = Text(peak.RightInvert);
    f["PeakMeter.Style"] = Text(peak.Style);
    f["PeakMeter.Max"] = Text(peak.Max);
    f["PeakMeter.LayerIndex"] = Text(peak.LayerIndex);
    // The list sizes are stored as their own keys. Expected reads them to know how many default
    // items to add.
    f["MeterEffects.Count"] = std::to_string(o.MeterEffects.size());
    // The effect list holds pointers, so each item is dereferenced before its fields are added.
    for (std::size_t i = 0; i < o.MeterEffects.size(); ++i) Add(f, Item("MeterEffects", i), *o.MeterEffects[i]);
    f["MuteEffect.Show"] = Text(o.MuteEffect.Show);
    Add(f, "MuteEffect.Pos", o.MuteEffect.Pos);
    f["MuteEffect.LayerIndex"] = Text(o.MuteEffect.LayerIndex);
    f["MuteEffect.Colorize"] = Text(o.MuteEffect.Colorize);
    const auto& digits = o.DigitalMeter;
    f["DigitalMeter.Orientation"] = Text(digits.Orientation);
    f["DigitalMeter.HideZeroUnits"] = Text(digits.HideZeroUnits);
    f["DigitalMeter.HideZeroTens"] = Text(digits.HideZeroTens);
    f["DigitalMeter.HideZeroHundreds"] = Text(digits.HideZeroHundreds);
    Add(f, "DigitalMeter.HundredsPos", digits.HundredsPos);
    Add(f, "DigitalMeter.TensPos", digits.TensPos);
    Add(f, "DigitalMeter.TensPos1", digits.TensPos1);
    Add(f, "DigitalMeter.UnitsPos", digits.UnitsPos);
    Add(f, "DigitalMeter.UnitsPos1", digits.UnitsPos1);
    Add(f, "DigitalMeter.UnitsPos2", digits.UnitsPos2);
    f["AnimationCount"] = Text(o.AnimationCount);
    Add(f, "AnimationPos", o.AnimationPos);
    f["AnimationSpeed"] = Text(o.AnimationSpeed);
    f["AnimationLayerIndex"] = Text(o.AnimationLayerIndex);
    f["Text.Count"] = std::to_string(o.Text.size());
    // The text list also holds pointers. Each item goes through the text overload, which picks the
    // derived fields by dynamic type.
    for (std::size_t i = 0; i < o.Text.size(); ++i) Add(f, Item("Text", i), *o.Text[i]);
    Add(f, "USBText.DriveLetter", o.USBText.DriveLetter);
    Add(f, "USBText.FriendlyName", o.USBText.FriendlyName);
    Add(f, "NotifyText", o.NotifyText);
    Add(f, "CDText", o.CDText);
    f["ColorizationColor"] = Colour(o.ColorizationColor);
    f["FadeSteps"] = Text(o.FadeSteps);
    f["ShowSteps"] = Text(o.ShowSteps);
    // Layers are reached through Count and Items(i) rather than as a standard container.
    f["Layers.Count"] = std::to_string(o.Layers.Count());
    for (std::size_t i = 0; i < o.Layers.Count(); ++i) Add(f, Item("Layers", i), o.Layers.Items(i));
    // Only the extended class has the per-size digit positions. A plain options object gets no
    // such keys, so snippets that set them change nothing in its map.
    if (const auto* ex = dynamic_cast<const TOSDImagesOptionsEx*>(&o)) {
        // Each name is paired with a pointer to its point, so one loop adds all eighteen.
        const std::pair<const char*, const TPoint*> positions[] = {
            {"DigitalUMeterPos_20", &ex->DigitalUMeterPos_20},   {"DigitalTMeterPos_20", &ex->DigitalTMeterPos_20},
            {"DigitalHMeterPos_20", &ex->DigitalHMeterPos_20},   {"DigitalUMeterPos1_20", &ex->DigitalUMeterPos1_20},
            {"DigitalTMeterPos1_20", &ex->DigitalTMeterPos1_20}, {"DigitalUMeterPos2_20", &ex->DigitalUMeterPos2_20},
            {"DigitalUMeterPos_24", &ex->DigitalUMeterPos_24},   {"DigitalTMeterPos_24", &ex->DigitalTMeterPos_24},
            {"DigitalHMeterPos_24", &ex->DigitalHMeterPos_24},   {"DigitalUMeterPos1_24", &ex->DigitalUMeterPos1_24},
            {"DigitalTMeterPos1_24", &ex->DigitalTMeterPos1_24}, {"DigitalUMeterPos2_24", &ex->DigitalUMeterPos2_24},
            {"DigitalUMeterPos_32", &ex->DigitalUMeterPos_32},   {"DigitalTMeterPos_32", &ex->DigitalTMeterPos_32},
            {"DigitalHMeterPos_32", &ex->DigitalHMeterPos_32},   {"DigitalUMeterPos1_32", &ex->DigitalUMeterPos1_32},
            {"DigitalTMeterPos1_32", &ex->DigitalTMeterPos1_32}, {"DigitalUMeterPos2_32", &ex->DigitalUMeterPos2_32},
        };
        for (const auto& [name, point] : positions) Add(f, name, *point);
    }
    return f;
}

// What a list item holds when its element gives no values at all.
const FieldMap EmptyTextItem = {
    {"FontName", "Tahoma"}, {"Text", ""},        {"FontItalic", "false"}, {"FontBold", "false"},
    {"Color", "#FF000000"}, {"Alignment", "0"},  {"LayerIndex", "-1"},    {"Size", "16"},
    {"Show", "false"},      {"Position.X", "0"}, {"Position.Y", "0"},     {"HideOnMute", "true"},
    {"FormatMute", ""},     {"Format", ""},      {"ColorMute", "#FF000000"},
};
// The fields of a meter effect item whose element gives no values. It starts hidden, horizontal,
// with Min and Max 1 and LayerIndex -1.
const FieldMap EmptyMeterEffectItem = {
    {"Show", "false"}, {"Orientation", "ooHorizontal"}, {"Pos.X", "0"},      {"Pos.Y", "0"},
    {"Min", "1"},      {"Max", "1"},                    {"LayerIndex", "-1"}, {"HideOnMute", "true"},
    {"Colorize", "false"}, {"FileName", ""},
};
// The fields of a layer item whose element gives no values. Unlike a text, a layer starts enabled.
const FieldMap EmptyLayerItem = {
    {"FileName", ""}, {"LayerIndex", "-1"}, {"Enable", "true"}, {"Position.X", "0"}, {"Position.Y", "0"},
    {"Colorize", "false"},
};

// The fields expected after a read: those of the options before it, the list
// items the changes count (as their empty elements give them), then the changes.
// Changes to fields the options do not have are left out.
FieldMap Expected(const FieldMap& before, const FieldMap& changes)
{
    // Starts from the fields the untouched options had, so any field a snippet does not name must
    // come out unchanged.
    FieldMap expected = before;
    // Pairs each list name with the fields of its empty item, without the item prefix.
    const std::pair<const char*, const FieldMap*> lists[] = {
        {"Text", &EmptyTextItem}, {"MeterEffects", &EmptyMeterEffectItem}, {"Layers", &EmptyLayerItem}};
    for (const auto& [list, empty] : lists) {
        const auto count = changes.find(std::string(list) + ".Count");
        // A list that the changes give no count for keeps the items it had before.
        if (count == changes.end()) continue;
        // Every counted item first gets its empty fields, so a snippet only names the fields that
        // differ. For example, "Text.Count" of "3" adds Text[0] to Text[2] from EmptyTextItem.
        for (std::size_t i = 0; i < std::stoul(count->second); ++i)
            for (const auto& [name, value] : *empty) expected[Item(list, i) + "." + name] = value;
    }
    for (const auto& [name, value] : changes) {
        // A change is applied only when its key already exists. This drops, for plain options, the
        // keys that only the extended class or a derived text has. "Text.Count" itself always
        // exists, because Fields writes it.
        if (expected.count(name)) expected[name] = value;
    }
    return expected;
}

// Names and values where two field maps differ, for the failure message.
std::string Differences(const FieldMap& expected, const FieldMap& actual)
{
    // Two passes: the first reports keys that are missing or hold a different value, and the
    // second reports keys present only in the actual map.
    std::string text;
    for (const auto& [name, value] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) text += "  " + name + ": missing, expected " + value + "\n";
        else if (found->second != value) text += "  " + name + ": " + found->second + ", expected " + value + "\n";
    }
    for (const auto& [name, value] : actual) {
        if (!expected.count(name)) text += "  " + name + ": " + value + ", not expected\n";
    }
    return text;
}

// One case of the table: a description fragment and the fields it should change on a freshly built
// options object.
struct Snippet {
    // Shown through SCOPED_TRACE, so a failure names the case.
    const char* label;
    const char* xml;
    // Written as field names and texts in the form produced by Fields, and passed through
    // Expected.
    FieldMap changes;
    const wchar_t* decimalSeparator = nullptr;  // the user's setting while reading, when given
};

// Reads each snippet into both a plain and an extended options object. Each one must end with
// exactly the expected fields, no more and no fewer.
TEST(FullReader, DescriptionSnippetsSetExactlyTheirFields)
{
    // The cases pin these rules down. Legacy capitals apply inside OSD or the named parent.
    // METERPOSITION is read only directly under OSD, while digit positions are read at any depth.
    // List items are counted at any depth below the root, but not at the root itself.
    // CDDriveLetter is read only under TEXT or OSD. For repeated legacy keys the later one wins.
    // Child elements win over attributes for MeterEffect, Format and TextPosition.
    const Snippet snippets[] = {
        // The element form under "OSD", and the legacy keys read inside it.
        {"PeakMeter without Max", "<Skin><OSD><PeakMeter Enable=\"1\"/></OSD></Skin>",
         {{"PeakMeter.Max", "100"}, {"PeakMeter.Show", "true"}}},
        {"PeakMeter, then its METERMAX child",
         "<Skin><OSD><PeakMeter Style=\"Stereo\" Orientation=\"vertical\" LayerIndex=\"2\" Colorize=\"true\">"
         "<METERMAX>40</METERMAX><LeftChannel X=\"3\" Y=\"4\" Inverse=\"1\"/></PeakMeter></OSD></Skin>",
         {{"PeakMeter.Max", "40"}, {"PeakMeter.Style", "omsStereo"}, {"PeakMeter.Orientation", "ooVertical"},
          {"PeakMeter.LayerIndex", "2"}, {"PeakMeter.Colorize", "true"}, {"PeakMeter.LeftPos.X", "3"},
          {"PeakMeter.LeftPos.Y", "4"}, {"PeakMeter.LeftInvert", "true"}}},
        {"PeakMeter outside OSD is only a parent of legacy keys",
         "<Skin><PeakMeter Enable=\"1\" Max=\"7\"><METERMAX>40</METERMAX><SHOWPEAKMETER>1</SHOWPEAKMETER>"
         "<METERLEFTPOSITION><X>5</X></METERLEFTPOSITION></PeakMeter></Skin>",
         {{"PeakMeter.Max", "40"}, {"PeakMeter.Show", "true"}, {"PeakMeter.LeftPos.X", "5"}}},
        {"Meter and MeterMute without attributes",
         "<Skin><OSD><HIDEMETERONMUTE>1</HIDEMETERONMUTE><Meter/><MeterMute/></OSD></Skin>",
         {{"Meter.Orientation", "ooHorizontal"}, {"Meter.Min", "1"}, {"Meter.Max", "1"}, {"Meter.HideOnMute", "true"},
          {"Meter.Colorize", "false"}, {"MeterMute.Orientation", "ooHorizontal"}, {"MeterMute.Min", "1"},
          {"MeterMute.Max", "1"}, {"MeterMute.Colorize", "false"}, {"MeterMute.HideOnMute", "true"}}},
        {"an empty Max attribute", "<Skin><OSD><Meter Max=\"\" Min=\"x\" X=\"9\"/></OSD></Skin>",
         {{"Meter.Orientation", "ooHorizontal"}, {"Meter.Min", "-1"}, {"Meter.Max", "-1"}, {"Meter.Pos.X", "9"},
          {"Meter.HideOnMute", "true"}, {"Meter.Colorize", "false"}}},
        {"an empty HideOnMute attribute", "<Skin><OSD><Meter HideOnMute=\"\"/></OSD></Skin>",
         {{"Meter.Orientation", "ooHorizontal"}, {"Meter.Min", "1"}, {"Meter.Max", "1"}, {"Meter.HideOnMute", "true"},
          {"Meter.Colorize", "false"}}},
        {"a yes HideOnMute attribute", "<Skin><OSD><Meter HideOnMute=\"yes\"/></OSD></Skin>",
         {{"Meter.Orientation", "ooHorizontal"}, {"Meter.Min", "1"}, {"Meter.Max", "1"}, {"Meter.Colorize", "false"}}},
        {"text HideOnMute: empty attribute, yes attribute, empty child",
         "<Skin><Texts><Text HideOnMute=\"\"/><Text HideOnMute=\"yes\"/><Text HideOnMute=\"1\"><HideOnMute/></Text>"
         "</Texts></Skin>",
         {{"Text.Count", "3"}, {"Text[1].HideOnMute", "false"}, {"Text[2].HideOnMute", "false"}}},
        {"Enable against ShowText",
         "<Skin><Texts><Text Enable=\"false\"><ShowText>true</ShowText></Text><Text Enable=\"\"><ShowText>TRUE</ShowText>"
         "</Text><Text><ShowText>1</ShowText></Text><Text Enable=\"2\"/></Texts></Skin>",
         {{"Text.Count", "4"}, {"Text[1].Show", "true"}, {"Text[2].Show", "true"}, {"Text[3].Show", "true"}}},
        {"COLORIZATION against HIDEMETERONMUTE in capitals",
         "<Skin><OSD><COLORIZATION>TRUE</COLORIZATION><HIDEMETERONMUTE>1</HIDEMETERONMUTE>"
         "<HIDEMETERONMUTE>TRUE</HIDEMETERONMUTE></OSD></Skin>",
         {{"Colorize", "true"}}},
        {"ColorizationColor with # and eight digits",
         "<Skin><OSD><ColorizationColor>#80FF0000</ColorizationColor></OSD></Skin>",
         {{"ColorizationColor", "#7FFF0000"}}},
        {"ColorizationColor with # and six digits",
         "<Skin><OSD><ColorizationColor>#FF00FF00</ColorizationColor><ColorizationColor>#FF0000</ColorizationColor>"
         "</OSD></Skin>",
         {{"ColorizationColor", "#FFFFFFFF"}}},
        {"ColorizationColor as a decimal number",
         "<Skin><OSD><colorizationcolor>16711680</colorizationcolor></OSD><ColorizationColor>255</ColorizationColor>"
         "</Skin>",
         {{"ColorizationColor", "#00FF0000"}}},
        {"ActiveAreaMute with a point under a decimal comma",
         "<Skin><OSD><ActiveAreaMute><X>12.5</X><Y>3,25</Y><Width>1e2</Width><Height>4,5cm</Height></ActiveAreaMute>"
         "</OSD></Skin>",
         {{"ActiveAreaMute.Y", "3.25"}, {"ActiveAreaMute.Width", "100"}},
         L","},
        {"ActiveAreaVolume with a point under a decimal point",
         "<Skin><OSD><ActiveAreaVolume><X>12.5</X><Y>3,25</Y><Height>-7</Height></ActiveAreaVolume></OSD>"
         "<ActiveAreaMute><X>1</X></ActiveAreaMute></Skin>",
         {{"ActiveAreaVolume.X", "12.5"}, {"ActiveAreaVolume.Height", "-7"}},
         L"."},
        {"X under METERPOSITION inside OSD",
         "<Skin><OSD><METERPOSITION><X>5</X><Y>6</Y></METERPOSITION><ANIMATIONPOSITION><Y>8</Y></ANIMATIONPOSITION>"
         "</OSD></Skin>",
         {{"Meter.Pos.X", "5"}, {"Meter.Pos.Y", "6"}, {"MeterMute.Pos.X", "5"}, {"MeterMute.Pos.Y", "6"},
          {"AnimationPos.Y", "8"}}},
        {"X under METERPOSITION outside OSD",
         "<Skin><Display><METERPOSITION><X>5</X></METERPOSITION></Display><METERPOSITION><X>5</X></METERPOSITION>"
         "<OSD><Deeper><METERPOSITION><X>5</X></METERPOSITION></Deeper></OSD></Skin>",
         {}},
        {"digit positions without their size, anywhere",
         "<Skin><A><B><DIGITALMETERPOSITIONTENS><X>7</X><Y>8</Y></DIGITALMETERPOSITIONTENS></B></A>"
         "<DIGITALMETERPOSITIONUNITS2><X>1</X></DIGITALMETERPOSITIONUNITS2>"
         "<DIGITALMETERORIENTATION>Vertical</DIGITALMETERORIENTATION>"
         "<DIGITALMETERHIDEZEROTENS>true</DIGITALMETERHIDEZEROTENS>"
         "<DIGITALMETERHIDEZEROUNITS>TRUE</DIGITALMETERHIDEZEROUNITS></Skin>",
         {{"DigitalMeter.TensPos.X", "7"}, {"DigitalMeter.TensPos.Y", "8"}, {"DigitalMeter.UnitsPos2.X", "1"},
          {"DigitalMeter.Orientation", "ooVertical"}, {"DigitalMeter.HideZeroTens", "true"}}},
        {"digit positions for sizes 20, 24 and 32",
         "<Skin><OSD><DIGITALMETERPOSITIONUNITS_20><X>1</X><Y>2</Y></DIGITALMETERPOSITIONUNITS_20>"
         "<DIGITALMETERPOSITIONTENS1_24><X>3</X><Y>4</Y></DIGITALMETERPOSITIONTENS1_24></OSD>"
         "<Any><DIGITALMETERPOSITIONHUNDREDS_32><Y>6</Y></DIGITALMETERPOSITIONHUNDREDS_32>"
         "<DigitalMeterPositionUnits2_32><X>9</X></DigitalMeterPositionUnits2_32></Any></Skin>",
         {{"DigitalUMeterPos_20.X", "1"}, {"DigitalUMeterPos_20.Y", "2"}, {"DigitalTMeterPos1_24.X", "3"},
          {"DigitalTMeterPos1_24.Y", "4"}, {"DigitalHMeterPos_32.Y", "6"}, {"DigitalUMeterPos2_32.X", "9"}}},
        {"DigitalMeter in the element form",
         "<Skin><OSD><DIGITALMETERHIDEZEROUNITS>1</DIGITALMETERHIDEZEROUNITS><DigitalMeter Orientation=\"BitMoveUp\">"
         "<Tens HideZero=\"1\" X=\"2\" Y=\"3\"/><Units1 X=\"4\"/></DigitalMeter></OSD></Skin>",
         {{"DigitalMeter.Orientation", "ooBitMoveUp"}, {"DigitalMeter.HideZeroTens", "true"},
          {"DigitalMeter.TensPos.X", "2"}, {"DigitalMeter.TensPos.Y", "3"}, {"DigitalMeter.UnitsPos1.X", "4"},
          {"DigitalMeter.UnitsPos1.Y", "0"}, {"DigitalMeter.HideZeroUnits", "true"}}},
        {"Font against FontName",
         "<Skin><Texts><Text><Font Bold=\"1\" Size=\"20\" Color=\"#FF102030\" ColorMute=\"#80FFFFFF\"/>"
         "<FontName>Arial</FontName><FontItalic>1</FontItalic><ColorMute>#FF000000</ColorMute></Text>"
         "<Text><FontName>Arial</FontName><FontBold>true</FontBold><Size></Size><Color>#FF405060</Color>"
         "<ColorMute>#FF0000FF</ColorMute></Text></Texts></Skin>",
         {{"Text.Count", "2"}, {"Text[0].FontBold", "true"}, {"Text[0].Size", "20"}, {"Text[0].Color", "#FF102030"},
          {"Text[0].ColorMute", "#7FFFFFFF"}, {"Text[1].FontName", "Arial"}, {"Text[1].FontBold", "true"},
          {"Text[1].Size", "-1"}, {"Text[1].Color", "#FF405060"}, {"Text[1].ColorMute", "#FF0000FF"}}},
        {"the Format child against the Format attribute",
         "<Skin><OSD><Text Format=\"attribute\" FormatMute=\"muted\"><Format>child %d</Format><Format>second</Format>"
         "</Text><Text Format=\"attribute\"><FormatMute></FormatMute></Text></OSD></Skin>",
         {{"Text.Count", "2"}, {"Text[0].Format", "child %d"}, {"Text[0].FormatMute", "muted"},
          {"Text[1].Format", "attribute"}}},
        {"text position, alignment and layer from attributes or children",
         "<Skin><Texts><Text X=\"1\" Y=\"2\" Alignment=\"\" LayerIndex=\"3\"><TextPosition><X>5</X></TextPosition>"
         "<Alignment>2</Alignment><LayerIndex>4</LayerIndex></Text><Text X=\"1\" Y=\"2\"><Alignment>2</Alignment>"
         "<LayerIndex>4</LayerIndex></Text></Texts></Skin>",
         {{"Text.Count", "2"}, {"Text[0].Position.X", "5"}, {"Text[0].Alignment", "-1"}, {"Text[0].LayerIndex", "3"},
          {"Text[1].Position.X", "1"}, {"Text[1].Position.Y", "2"}, {"Text[1].Alignment", "2"},
          {"Text[1].LayerIndex", "4"}}},
        {"NotificationText X and Y",
         "<Skin><OSD><NotificationText X=\"10\" Y=\"20\" Width=\"100\" Height=\"30\" Enable=\"1\"/></OSD></Skin>",
         {{"NotifyText.Position.X", "10"}, {"NotifyText.Position.Y", "20"}, {"NotifyText.Rect.X", "10"},
          {"NotifyText.Rect.Y", "20"}, {"NotifyText.Rect.Width", "100"}, {"NotifyText.Rect.Height", "30"},
          {"NotifyText.Show", "true"}}},
        {"NotificationText with a TextPosition child",
         "<Skin><OSD><NotificationText X=\"10\" Y=\"\"><TextPosition><X>1</X><Y>2</Y></TextPosition>"
         "</NotificationText></OSD></Skin>",
         {{"NotifyText.Position.X", "1"}, {"NotifyText.Position.Y", "2"}, {"NotifyText.Rect.X", "10"},
          {"NotifyText.Rect.Y", "-1"}}},
        {"Layer outside Layers",
         "<Skin><Layer Image=\"a.png\"/><Layers><Layer/><Deeper><Layer/></Deeper>"
         "<layer Image=\"b.png\" LayerIndex=\"3\" X=\"4\" Y=\"5\" Enable=\"0\" Colorize=\"1\"/></Layers></Skin>",
         {{"Layers.Count", "2"}, {"Layers[1].FileName", "b.png"}, {"Layers[1].LayerIndex", "3"},
          {"Layers[1].Position.X", "4"}, {"Layers[1].Position.Y", "5"}, {"Layers[1].Enable", "false"},
          {"Layers[1].Colorize", "true"}}},
        {"Text at the root", "<Text Enable=\"1\"><FontName>Arial</FontName></Text>", {}},
        {"Text below the root, empty", "<Skin><Text/></Skin>", {{"Text.Count", "1"}}},
        {"CDDriveLetter under TEXT", "<Skin><TEXT><CDDriveLetter Enable=\"1\" X=\"4\"/></TEXT></Skin>",
         // The "TEXT" parent is itself a text of the display.
         {{"Text.Count", "1"}, {"CDText.Show", "true"}, {"CDText.Position.X", "4"}}},
        {"CDDriveLetter under OSD", "<Skin><OSD><CDDriveLetter Enable=\"1\" X=\"4\"/></OSD></Skin>",
         {{"CDText.Show", "true"}, {"CDText.Position.X", "4"}}},
        {"CDDriveLetter under another parent", "<Skin><Drives><CDDriveLetter Enable=\"1\" X=\"4\"/></Drives></Skin>",
         {}},
        {"USB texts under TEXT and OSD",
         "<Skin><Text><USBDriveLetter><FontName>Arial</FontName></USBDriveLetter></Text>"
         "<OSD><USBFriendlyName Enable=\"1\"/></OSD><Other><USBFriendlyName Alignment=\"2\"/></Other></Skin>",
         {{"Text.Count", "1"}, {"USBText.DriveLetter.FontName", "Arial"}, {"USBText.FriendlyName.Show", "true"}}},
        {"MeterEffect under OSD and elsewhere, children before attributes",
         "<Skin><OSD><MeterEffect Enable=\"1\" Orientation=\"Rotate\" X=\"1\" Y=\"2\" Min=\"-90\" Max=\"90\" "
         "LayerIndex=\"3\" HideOnMute=\"0\" Colorize=\"1\" FileName=\"needle.png\"/></OSD>"
         "<Effects><MeterEffect Enable=\"1\" Min=\"5\" HideOnMute=\"1\"><ShowMeterEffect/><MeterMin></MeterMin>"
         "<MeterMax>x</MeterMax><MeterOrientation>BitStripRight</MeterOrientation><MeterPosition><Y>7</Y>"
         "</MeterPosition><HideMeterEffectOnMute></HideMeterEffectOnMute><LayerIndex>6</LayerIndex></MeterEffect>"
         "</Effects></Skin>",
         {{"MeterEffects.Count", "2"}, {"MeterEffects[0].Show", "true"}, {"MeterEffects[0].Orientation", "ooRotate"},
          {"MeterEffects[0].Pos.X", "1"}, {"MeterEffects[0].Pos.Y", "2"}, {"MeterEffects[0].Min", "-90"},
          {"MeterEffects[0].Max", "90"}, {"MeterEffects[0].LayerIndex", "3"}, {"MeterEffects[0].HideOnMute", "false"},
          {"MeterEffects[0].Colorize", "true"}, {"MeterEffects[0].FileName", "needle.png"},
          {"MeterEffects[1].Orientation", "ooBitStripRight"}, {"MeterEffects[1].Pos.Y", "7"},
          {"MeterEffects[1].Min", "-1"}, {"MeterEffects[1].Max", "-1"}, {"MeterEffects[1].LayerIndex", "6"},
          {"MeterEffects[1].HideOnMute", "false"}}},
        {"mute effect in both forms",
         "<Skin><OSD><MeterMuteEffect Y=\"9\" Colorize=\"\"/></OSD><MuteEffect><MUTEPOSITION><X>3</X></MUTEPOSITION>"
         "<LayerIndex>4</LayerIndex><ShowMuteEffect>1</ShowMuteEffect></MuteEffect></Skin>",
         {{"MuteEffect.Pos.X", "3"}, {"MuteEffect.Pos.Y", "9"}, {"MuteEffect.LayerIndex", "4"},
          {"MuteEffect.Show", "true"}, {"MuteEffect.Colorize", "false"}}},
        {"legacy values of the OSD",
         "<Skin><OSD><FADESTEPS>10</FADESTEPS><SHOWSTEPS>$20</SHOWSTEPS><ANIMATIONMAX>12</ANIMATIONMAX>"
         "<ANIMATIONSPEED>50</ANIMATIONSPEED><ANIMATIONLAYERINDEX>2</ANIMATIONLAYERINDEX><METERMIN>0</METERMIN>"
         "<METERMAX>30</METERMAX><METERORIENTATION>BitStrip</METERORIENTATION></OSD><FADESTEPS>99</FADESTEPS>"
         "<Info><Author>Ann</Author><WebSite>w.example</WebSite><SkinVersion>3</SkinVersion></Info></Skin>",
         {{"FadeSteps", "10"}, {"ShowSteps", "32"}, {"AnimationCount", "12"}, {"AnimationSpeed", "50"},
          {"AnimationLayerIndex", "2"}, {"Meter.Min", "0"}, {"MeterMute.Min", "0"}, {"Meter.Max", "30"},
          {"MeterMute.Max", "30"}, {"Meter.Orientation", "ooBitStripBottom"},
          {"MeterMute.Orientation", "ooBitStripBottom"}, {"SkinAuthor", "Ann"}, {"SkinWebSite", "w.example"},
          {"SkinVersion", "3"}}},
        {"Background", "<Skin><OSD><Background/></OSD><Background Colorize=\"1\"/></Skin>",
         {{"Background.Colorize", "false"}}},
    };
    for (const Snippet& snippet : snippets) {
        SCOPED_TRACE(snippet.label);
        // Held by pointer so that a snippet without a separator changes nothing. When one is
        // given, it lasts through both reads.
        std::unique_ptr<ScopedDecimalSeparator> separator;
        if (snippet.decimalSeparator) separator = std::make_unique<ScopedDecimalSeparator>(snippet.decimalSeparator);
        // Parsed once, and read by both options objects.
        const auto document = XmlDocument::LoadFromBytes(snippet.xml);
        // Fresh objects for each snippet, so no snippet sees the fields another set.
        TOSDImagesOptions plain;
        TOSDImagesOptionsEx ex;
        // Both objects go through the same base pointer, so each is read from the same input by
        // the same call.
        for (TOSDImagesOptions* options : {static_cast<TOSDImagesOptions*>(&plain), static_cast<TOSDImagesOptions*>(&ex)}) {
            SCOPED_TRACE(options == &ex ? "TOSDImagesOptionsEx" : "TOSDImagesOptions");
            // Expected is built from the object's own fields before the read. The default values
            // therefore come from the class itself, not from the test.
            const FieldMap expected = Expected(Fields(*options), snippet.changes);
            LoadOSDParamsFromNode(&document.Root(), *options);
            const FieldMap actual = Fields(*options);
            // EXPECT_TRUE on map equality rather than EXPECT_EQ, so a failure prints only the
            // differing names from Differences instead of two whole maps.
            EXPECT_TRUE(actual == expected) << Differences(expected, actual);
        }
    }
}

// Parse is called through a base class reference. The test expects each object to read the fields
// of its own class from the same element.
TEST(FullReader, ItemsAreParsedThroughTheirOwnClass)
{
    const auto document = XmlDocument::LoadFromBytes("<Text Format=\"%d\" Width=\"5\" X=\"2\"/>");
    TOSDTextOptions text;
    TOSDNotifyTextOptions notify;
    TOSDCustomOptions& asText = text;
    TOSDCustomOptions& asNotify = notify;
    asText.Parse(document.Root());
    // The notification text takes its rectangle from X and Width. Y and Height are absent and stay
    // 0.
    asNotify.Parse(document.Root());
    EXPECT_EQ(text.Format(), L"%d");
    // The element says nothing about HideOnMute, so it keeps its default of true.
    EXPECT_TRUE(text.HideOnMute());
    // The rectangle is {X, Y, Width, Height}, built from X="2" and Width="5".
    EXPECT_EQ(notify.Rect, (TRectF{2.0f, 0.0f, 5.0f, 0.0f}));
    EXPECT_EQ(notify.Position, (TPoint{2, 0}));
}

// A null element must leave every field as it was.
TEST(FullReader, ANullElementReadsNothing)
{
    TOSDImagesOptions options;
    const FieldMap before = Fields(options);
    LoadOSDParamsFromNode(nullptr, options);
    EXPECT_EQ(Fields(options), before);
}

// Reads the full test description with SkinReadFull into an extended options object. Expected is
// the class's own defaults plus the listed changes, so every field that is not listed must keep
// its default.
TEST(FullReader, AWholeDescriptionReadsEndToEnd)
{
    // Collects the library's log messages, so the end of the test can check that neither read
    // wrote any.
    CapturedLog log;
    TOSDImagesOptionsEx options;
    const FieldMap expected = Expected(Fields(options), {
        {"SkinAuthor", "\u00c5sa Lindqvist"}, {"SkinWebSite", "https://skins.example/harbour-lights"},
        {"SkinVersion", "2.4"},
        {"FadeSteps", "12"}, {"ShowSteps", "6"}, {"Colorize", "true"}, {"ColorizationColor", "#FF2080C0"},
        {"AnimationCount", "24"}, {"AnimationSpeed", "40"}, {"AnimationLayerIndex", "5"},
        {"AnimationPos.X", "18"}, {"AnimationPos.Y", "22"},
        {"ActiveAreaMute.X", "8"}, {"ActiveAreaMute.Y", "90"}, {"ActiveAreaMute.Width", "32"},
        {"ActiveAreaMute.Height", "32"},
        {"ActiveAreaVolume.X", "48"}, {"ActiveAreaVolume.Y", "90"}, {"ActiveAreaVolume.Width", "160"},
        {"ActiveAreaVolume.Height", "24"},
        {"Background.Colorize", "true"},
        {"Meter.Orientation", "ooHorizontal"}, {"Meter.Pos.X", "48"}, {"Meter.Pos.Y", "96"}, {"Meter.Min", "0"},
        {"Meter.Max", "100"}, {"Meter.HideOnMute", "false"}, {"Meter.Colorize", "true"},
        {"MeterMute.Orientation", "ooHorizontal"}, {"MeterMute.Pos.X", "48"}, {"MeterMute.Pos.Y", "96"},
        {"MeterMute.Min", "0"}, {"MeterMute.Max", "100"}, {"MeterMute.Colorize", "false"},
        {"MeterEffects.Count", "2"},
        {"MeterEffects[0].Show", "true"}, {"MeterEffects[0].Orientation", "ooRotate"}, {"MeterEffects[0].Pos.X", "200"},
        {"MeterEffects[0].Pos.Y", "20"}, {"MeterEffects[0].Min", "-120"}, {"MeterEffects[0].Max", "120"},
        {"MeterEffects[0].LayerIndex", "3"}, {"MeterEffects[0].FileName", "needle.png"},
        {"MeterEffects[1].Show", "true"}, {"MeterEffects[1].Orientation", "ooBitStripBottom"},
        {"MeterEffects[1].Pos.X", "12"}, {"MeterEffects[1].Pos.Y", "12"}, {"MeterEffects[1].Min", "0"},
        {"MeterEffects[1].Max", "20"}, {"MeterEffects[1].LayerIndex", "1"}, {"MeterEffects[1].FileName", "glow.png"},
        {"MuteEffect.Show", "true"}, {"MuteEffect.Pos.X", "8"}, {"MuteEffect.Pos.Y", "90"},
        {"MuteEffect.LayerIndex", "4"}, {"MuteEffect.Colorize", "true"},
        {"DigitalMeter.Orientation", "ooBitStripRight"}, {"DigitalMeter.HideZeroHundreds", "true"},
        {"DigitalMeter.HundredsPos.X", "216"}, {"DigitalMeter.HundredsPos.Y", "96"},
        {"DigitalMeter.HideZeroTens", "true"}, {"DigitalMeter.TensPos.X", "228"}, {"DigitalMeter.TensPos.Y", "96"},
        {"DigitalMeter.UnitsPos.X", "240"}, {"DigitalMeter.UnitsPos.Y", "96"},
        {"PeakMeter.Show", "true"}, {"PeakMeter.Style", "omsStereo"}, {"PeakMeter.Orientation", "ooVertical"},
        {"PeakMeter.LayerIndex", "2"}, {"PeakMeter.Colorize", "true"}, {"PeakMeter.Max", "40"},
        {"PeakMeter.LeftPos.X", "4"}, {"PeakMeter.LeftPos.Y", "10"}, {"PeakMeter.RightPos.X", "252"},
        {"PeakMeter.RightPos.Y", "10"}, {"PeakMeter.RightInvert", "true"},
        {"Text.Count", "2"},
        {"Text[0].Show", "true"}, {"Text[0].Position.X", "48"}, {"Text[0].Position.Y", "64"},
        {"Text[0].Alignment", "1"}, {"Text[0].LayerIndex", "6"}, {"Text[0].FontName", "Segoe UI"},
        {"Text[0].FontBold", "true"}, {"Text[0].Size", "14"}, {"Text[0].Color", "#FFE0F0FF"},
        {"Text[0].ColorMute", "#7FFFFFFF"}, {"Text[0].Format", "Volume %d%%"}, {"Text[0].FormatMute", "Muted"},
        {"Text[0].HideOnMute", "false"},
        {"Text[1].Show", "true"}, {"Text[1].Position.X", "48"}, {"Text[1].Position.Y", "120"},
        {"Text[1].LayerIndex", "6"}, {"Text[1].FontName", "Segoe UI"}, {"Text[1].FontItalic", "true"},
        {"Text[1].Size", "10"}, {"Text[1].Color", "#BFFFFFFF"}, {"Text[1].Format", "%s"},
        {"NotifyText.Show", "true"}, {"NotifyText.Position.X", "48"}, {"NotifyText.Position.Y", "40"},
        {"NotifyText.Alignment", "2"}, {"NotifyText.FontName", "Segoe UI"}, {"NotifyText.Size", "11"},
        {"NotifyText.Color", "#FFFFFFFF"}, {"NotifyText.Rect.X", "48"}, {"NotifyText.Rect.Y", "40"},
        {"NotifyText.Rect.Width", "200"}, {"NotifyText.Rect.Height", "20"},
        {"CDText.Show", "true"}, {"CDText.Position.X", "100"}, {"CDText.Position.Y", "60"},
        {"USBText.DriveLetter.Show", "true"}, {"USBText.DriveLetter.Position.X", "100"},
        {"USBText.DriveLetter.Position.Y", "60"}, {"USBText.DriveLetter.Size", "18"},
        {"USBText.FriendlyName.Show", "true"}, {"USBText.FriendlyName.Position.X", "100"},
        {"USBText.FriendlyName.Position.Y", "80"},
        {"Layers.Count", "3"},
        {"Layers[0].FileName", "frame.png"}, {"Layers[0].LayerIndex", "0"},
        {"Layers[1].FileName", "reflection.png"}, {"Layers[1].LayerIndex", "7"}, {"Layers[1].Colorize", "true"},
        {"Layers[2].FileName", "unused.png"}, {"Layers[2].LayerIndex", "8"}, {"Layers[2].Enable", "false"},
    });
    bool loaded = false;
    // The return value and the loaded flag are checked separately, because the reader reports them
    // separately.
    ASSERT_TRUE(LoadParamsFromXMLPro(TestData(L"osd-description.xml"), options, loaded, SkinReadFull));
    EXPECT_TRUE(loaded);
    const FieldMap actual = Fields(options);
    EXPECT_TRUE(actual == expected) << Differences(expected, actual);

    // Read again: the lists start empty, so nothing is there twice.
    loaded = false;
    // A second read into the same object must give the same fields. If a list were appended to
    // instead of refilled, its count and item keys would differ.
    ASSERT_TRUE(LoadParamsFromXMLPro(TestData(L"osd-description.xml"), options, loaded, SkinReadFull));
    const FieldMap again = Fields(options);
    EXPECT_TRUE(again == expected) << Differences(expected, again);
    // Covers both reads, since the log is captured from its construction.
    EXPECT_TRUE(log.Messages().empty());
}

// Builds a description over the 256-item bound of each list: 1000 Text, 300 MeterEffect and 257
// Layer elements. Each element carries its own index, so the last item kept shows which items were
// dropped.
TEST(FullReader, ListsKeepAtMost256ItemsAndSayOnceWhatTheyIgnored)
{
    std::string xml = "<Skin><Texts>";
    for (int i = 0; i < 1000; ++i) xml += "<Text X=\"" + std::to_string(i) + "\"/>";
    xml += "</Texts><OSD>";
    for (int i = 0; i < 300; ++i) xml += "<MeterEffect Min=\"" + std::to_string(i) + "\"/>";
    xml += "</OSD><Layers>";
    for (int i = 0; i < 257; ++i) xml += "<Layer LayerIndex=\"" + std::to_string(i) + "\"/>";
    xml += "</Layers></Skin>";
    TempFolder folder;
    // Written to a file because LoadParamsFromXMLPro reads from a path.
    WriteFileBytes(folder / L"Skin.xml", xml);

    CapturedLog log;
    TOSDImagesOptions options;
    bool loaded = false;
    ASSERT_TRUE(LoadParamsFromXMLPro(folder / L"Skin.xml", options, loaded, SkinReadFull));
    ASSERT_EQ(options.Text.size(), 256u);
    // The last kept text has X 255, so items 0 to 255 are kept and the later ones are dropped.
    EXPECT_EQ(options.Text.back()->Position.X, 255);  // the first ones are kept
    ASSERT_EQ(options.MeterEffects.size(), 256u);
    EXPECT_EQ(options.MeterEffects.back()->Min, 255);
    ASSERT_EQ(options.Layers.Count(), 256u);
    EXPECT_EQ(options.Layers.Items(255).LayerIndex(), 255);
    // One message covers all three lists. The ignored counts are 1000 - 256 = 744, 300 - 256 = 44
    // and 257 - 256 = 1.
    EXPECT_EQ(log.Messages(), std::vector<std::wstring>{
                                  L"Error LoadOSDParamsFromNode: a list keeps at most 256 items; ignored 744 Text, "
                                  L"44 MeterEffect and 1 Layer elements"});
}

// ------------------------------------------------------------ the description's tint

class DescriptionColourTest : public testing::Test {
protected:
    // The GDI+ session is created once, before any test of the suite, and outlives each test's
    // pictures. It is released only after them.
    static void SetUpTestSuite() { session_ = std::make_unique<TGdiplusSession>(); }
    static void TearDownTestSuite() { session_.reset(); }

    static inline std::unique_ptr<TGdiplusSession> session_;
};

// A colorized level picture of grey 200 over a black background, drawn with
// the tint of the colour a description gives; the composed pixel.
Gdiplus::ARGB TintedLevelPixel(const std::string& colour)
{
    // A minimal description that turns colourising on and gives one colour, so that colour alone
    // decides the tint.
    const auto document = XmlDocument::LoadFromBytes("<Skin><OSD><COLORIZATION>1</COLORIZATION><ColorizationColor>" +
                                                     colour + "</ColorizationColor></OSD></Skin>");
    TOSDImagesOptions options;
    LoadOSDParamsFromNode(&document.Root(), options);
    // Checks that the flag was read; the composed pixel below only shows the tint if colourising
    // is on.
    EXPECT_TRUE(options.Colorize());

    // The colour's 32 bits go to BuildColorMatrix. Its 5 by 5 values are copied row by row into
    // the matrix GDI+ applies while drawing.
    const TColorMatrixValues values = BuildColorMatrix(static_cast<std::uint32_t>(options.ColorizationColor));
    Gdiplus::ColorMatrix matrix{};
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column) matrix.m[row][column] = values[row][column];
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix);

    // Both pictures are 40 by 20. The background is opaque black and the level picture is opaque
    // grey 200 (0xC8).
    const TPictureSlot background = MakePicture(40, 20, 0xFF000000);
    const TPictureSlot level = MakePicture(40, 20, 0xFFC8C8C8);
    // A horizontal meter at 100 percent of a maximum of 100 draws the level across the full width.
    // The sampled pixel at (20, 10) therefore lies inside it.
    TPeakMeterDrawState state;
    state.Orientation = ooHorizontal;
    state.Max = 100;
    state.LeftPercent = 100;
    state.Attributes = &attributes;
    // The same level picture serves both channels, so either channel's drawing gives the same
    // tint.
    const auto composed = ComposeAudioMeter(TAudioMeterPictures{background.get(), level.get(), level.get()}, state);
    // A failed compose returns 0. That pixel has alpha 0, so the test's alpha check fails.
    if (!composed) return 0;
    Gdiplus::Color pixel;
    composed->GetPixel(20, 10, &pixel);
    // GetValue packs the pixel as ARGB: alpha in the top byte, then red, green and blue.
    return pixel.GetValue();
}

TEST_F(DescriptionColourTest, TintsEachChannelByTheColoursOwnByte)
{
    // Grey 200 scaled by byte / 255 x 1.1: 220 where the colour has FF, 0 where it has 00.
    struct Case {
        const char* colour;
        int red, green, blue;
    };
    // "16711680" is 0x00FF0000 and "255" is 0x000000FF. Their alpha byte is zero, yet they tint
    // the same way as the "#" forms.
    const Case cases[] = {
        {"#FFFF0000", 220, 0, 0},
        {"#FF00FF00", 0, 220, 0},
        {"#FF0000FF", 0, 0, 220},
        {"16711680", 220, 0, 0},  // the same red as a whole number, 0x00FF0000
        {"255", 0, 0, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        const Gdiplus::ARGB pixel = TintedLevelPixel(c.colour);
        // The composed pixel must be opaque for every case, including the whole-number colours
        // whose top byte is 0.
        EXPECT_EQ(static_cast<int>(pixel >> 24), 255);
        // A tolerance of 2 absorbs rounding in the matrix and in the drawing around the expected
        // 220.
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), c.red, 2);
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), c.green, 2);
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), c.blue, 2);
    }
}

}  // namespace
