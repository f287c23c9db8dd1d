/*
 * Tests for the OSD option classes. Text options read a blank font name as "Tahoma" and start at
 * fixed defaults. Assign copies only the fields of the classes that source and target share, and
 * leaves a text target unchanged when the source is an effect, while one effect assigned to
 * another throws. The images options' Reset restores some fields and keeps others, also when it is
 * called through the base of the extended class. The layers collection hands out items that are
 * written in place.
 */
#include "meter/uOSDOptionsObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OsdTextOptions, BlankFontNameReadsAsTahoma)
{
    // Pairs the stored font name with what FontName() should then return.
    struct Case {
        std::wstring stored;
        std::wstring expected;
    };
    // Blank here means spaces, tabs, line breaks or a control character, and each such name reads
    // as "Tahoma"; a name with any other character is kept as stored, its blanks included.
    const Case cases[] = {
        {L"", L"Tahoma"},
        {L"   ", L"Tahoma"},
        {L"\t\r\n \x01", L"Tahoma"},
        {L"Segoe UI", L"Segoe UI"},
        {L"  Arial ", L"  Arial "},  // a real name keeps its blanks
    };
    for (const auto& c : cases) {
        TOSDCustomTextOptions text;
        text.SetFontName(c.stored);
        // The wide name is narrowed one character at a time only for the failure message, which is
        // enough for these ASCII cases.
        EXPECT_EQ(text.FontName(), c.expected) << "stored [" << std::string(c.stored.begin(), c.stored.end()) << "]";
    }
}

TEST(OsdTextOptions, StartsWithDocumentedDefaults)
{
    TOSDTextOptions text;
    EXPECT_EQ(text.LayerIndex(), -1);
    EXPECT_EQ(text.Alignment(), 0);
    // The cast makes the check independent of Color()'s signedness, so the unsigned literal
    // compares directly.
    EXPECT_EQ(static_cast<std::uint32_t>(text.Color()), 0xFF000000u);
    EXPECT_FALSE(text.Show());
    EXPECT_EQ(text.Size(), 16);
    EXPECT_FALSE(text.HideOnMute());
    EXPECT_EQ(text.ColorMute(), 0);

    // Effect options are plain fields, not accessors: Colorize starts true and no orientation is
    // set.
    TOSDMeterEffectOptions effect;
    EXPECT_TRUE(effect.Colorize);
    EXPECT_EQ(effect.Orientation, ooNone);
}

TEST(OsdTextOptions, AssignCopiesCommonFieldsAndStoresTheEffectiveFontName)
{
    TOSDCustomTextOptions source;
    // A single space: Assign stores the source's effective FontName(), so the target ends with
    // "Tahoma" rather than the blank.
    source.SetFontName(L" ");
    source.SetText(L"Volume");
    source.SetFontItalic(true);
    source.SetFontBold(true);
    source.SetColor(0x11223344);
    source.SetAlignment(2);
    source.SetLayerIndex(3);
    source.SetSize(21);
    source.SetShow(true);
    source.Position = TPoint{7, 9};

    // The target's mute fields are set before the Assign so that the test can show a plain
    // TOSDCustomTextOptions source leaves them untouched.
    TOSDTextOptions target;
    target.SetHideOnMute(true);
    target.SetFormat(L"%d%%");
    target.SetFormatMute(L"muted");
    target.SetColorMute(0x55);
    target.Assign(source);

    EXPECT_EQ(target.FontName(), L"Tahoma");
    EXPECT_EQ(target.Text(), L"Volume");
    EXPECT_TRUE(target.FontItalic());
    EXPECT_TRUE(target.FontBold());
    EXPECT_EQ(target.Color(), 0x11223344);
    EXPECT_EQ(target.Alignment(), 2);
    EXPECT_EQ(target.LayerIndex(), 3);
    EXPECT_EQ(target.Size(), 21);
    EXPECT_TRUE(target.Show());
    EXPECT_EQ(target.Position, (TPoint{7, 9}));
    // A plain text source has no mute fields: the target keeps its own.
    EXPECT_TRUE(target.HideOnMute());
    EXPECT_EQ(target.Format(), L"%d%%");
    EXPECT_EQ(target.FormatMute(), L"muted");
    EXPECT_EQ(target.ColorMute(), 0x55);
}

TEST(OsdTextOptions, AssignReplacesTheFontNameWithTahomaForABlankSource)
{
    TOSDCustomTextOptions source;
    source.SetFontName(L"");
    TOSDCustomTextOptions target;
    // The target's own name does not survive: a blank source replaces it with "Tahoma", not with
    // the target's previous value.
    target.SetFontName(L"Courier");
    target.Assign(source);
    EXPECT_EQ(target.FontName(), L"Tahoma");
}

TEST(OsdTextOptions, AssignCopiesMuteFieldsAndRectangleFromTheirOwnClass)
{
    TOSDTextOptions text;
    text.SetFormat(L"%d");
    text.SetFormatMute(L"-");
    text.SetHideOnMute(true);
    // A negative mute colour is copied as it is.
    text.SetColorMute(-5);
    TOSDTextOptions textCopy;
    textCopy.Assign(text);
    EXPECT_EQ(textCopy.Format(), L"%d");
    EXPECT_EQ(textCopy.FormatMute(), L"-");
    EXPECT_TRUE(textCopy.HideOnMute());
    EXPECT_EQ(textCopy.ColorMute(), -5);

    TOSDNotifyTextOptions notify;
    // Rect exists only in the notify class, so this copy shows that Assign reaches that class's
    // own fields as well as the shared text.
    notify.Rect = TRectF{1.5f, 2.5f, 30.0f, 40.0f};
    notify.SetText(L"hello");
    TOSDNotifyTextOptions notifyCopy;
    notifyCopy.Assign(notify);
    EXPECT_EQ(notifyCopy.Rect, (TRectF{1.5f, 2.5f, 30.0f, 40.0f}));
    EXPECT_EQ(notifyCopy.Text(), L"hello");
}

TEST(OsdTextOptions, AssignFromAnotherKindChangesNothing)
{
    TOSDMeterEffectOptions effect;
    effect.FileName = L"effect.png";
    TOSDTextOptions target;
    target.SetText(L"kept");
    target.SetFormat(L"kept too");
    // An unrelated source neither throws nor changes the text target's text or format.
    EXPECT_NO_THROW(target.Assign(effect));
    EXPECT_EQ(target.Text(), L"kept");
    EXPECT_EQ(target.Format(), L"kept too");

    // An effect has no copy of its own: the base refuses loudly.
    TOSDMeterEffectOptions other;
    EXPECT_ANY_THROW(other.Assign(effect));
}

TEST(OsdImagesOptions, ResetRestoresNotGivenValuesAndKeepsTheRest)
{
    TOSDImagesOptions options;
    // Every peak-meter field is moved away from its reset value, so the checks can tell what Reset
    // restores: Colorize stays true, and all the others go back.
    options.PeakMeter = TOSDPeakMeterOptions{true, true, ooVertical, {1, 2}, {3, 4}, true, true, omsStereo, 40, 5};
    options.AnimationLayerIndex = 9;
    options.Text.push_back(std::make_unique<TOSDTextOptions>());
    options.FadeSteps = 3;
    options.ShowSteps = 4;
    // FColorize is read back through Colorize(); Reset clears it to false.
    options.FColorize = true;
    options.ColorizationColor = 77;
    options.DigitalMeter.UnitsPos2 = TPoint{5, 5};
    options.DigitalMeter.HideZeroTens = true;
    // Reset keeps Meter's orientation, position and Colorize, but sets HideOnMute back to false.
    options.Meter = TOSDMeterOptions{ooVertical, {8, 8}, 2, 9, true, false};
    options.MeterMute.Colorize = false;
    options.MeterMute.Max = 12;
    options.MeterEffects.push_back(std::make_unique<TOSDMeterEffectOptions>());
    // For MuteEffect only Show goes back to false; Colorize, position and layer index stay.
    options.MuteEffect = TOSDMuteEffectOptions{true, {6, 6}, 2, false};
    options.Background.Colorize = false;
    options.BackgroundMute.Colorize = true;
    // The drive letter's text survives the reset while its Show flag is cleared; NotifyText keeps
    // its Show.
    options.USBText.DriveLetter.SetShow(true);
    options.USBText.DriveLetter.SetText(L"E:");
    options.USBText.FriendlyName.SetShow(true);
    options.CDText.SetShow(true);
    options.NotifyText.SetShow(true);
    options.Layers.Add().SetFileName(L"layer.png");
    options.SkinAuthor = L"author";
    options.AnimationCount = 12;

    // Besides restoring fields, Reset empties the owned lists Text, MeterEffects and Layers;
    // SkinAuthor and AnimationCount stay.
    options.Reset();

    EXPECT_EQ(options.PeakMeter.Orientation, ooHorizontal);
    EXPECT_EQ(options.PeakMeter.LeftPos, (TPoint{0, 0}));
    EXPECT_EQ(options.PeakMeter.RightPos, (TPoint{0, 0}));
    EXPECT_FALSE(options.PeakMeter.LeftInvert);
    EXPECT_FALSE(options.PeakMeter.RightInvert);
    EXPECT_EQ(options.PeakMeter.Style, omsMono);
    EXPECT_EQ(options.PeakMeter.Max, -1);
    EXPECT_EQ(options.PeakMeter.LayerIndex, -1);
    EXPECT_FALSE(options.PeakMeter.Show);
    EXPECT_TRUE(options.PeakMeter.Colorize);  // not the reset's business
    EXPECT_EQ(options.AnimationLayerIndex, -1);
    EXPECT_TRUE(options.Text.empty());
    EXPECT_EQ(options.FadeSteps, -1);
    EXPECT_EQ(options.ShowSteps, -1);
    EXPECT_FALSE(options.Colorize());
    EXPECT_EQ(options.ColorizationColor, -1);
    EXPECT_EQ(options.DigitalMeter.UnitsPos2, (TPoint{-1, -1}));
    EXPECT_EQ(options.DigitalMeter.HundredsPos, (TPoint{-1, -1}));
    // HundredsPos was never set and still reads (-1, -1) after the reset; HideZeroTens keeps the
    // true set above.
    EXPECT_TRUE(options.DigitalMeter.HideZeroTens);
    EXPECT_FALSE(options.Meter.HideOnMute);
    EXPECT_TRUE(options.Meter.Colorize);
    EXPECT_EQ(options.Meter.Orientation, ooVertical);
    EXPECT_EQ(options.Meter.Pos, (TPoint{8, 8}));
    EXPECT_TRUE(options.MeterMute.Colorize);
    EXPECT_EQ(options.MeterMute.Max, 12);
    EXPECT_TRUE(options.MeterEffects.empty());
    EXPECT_FALSE(options.MuteEffect.Show);
    EXPECT_TRUE(options.MuteEffect.Colorize);
    EXPECT_EQ(options.MuteEffect.Pos, (TPoint{6, 6}));
    EXPECT_EQ(options.MuteEffect.LayerIndex, 2);
    EXPECT_TRUE(options.Background.Colorize);
    EXPECT_TRUE(options.BackgroundMute.Colorize);
    EXPECT_FALSE(options.USBText.DriveLetter.Show());
    EXPECT_EQ(options.USBText.DriveLetter.Text(), L"E:");
    EXPECT_FALSE(options.USBText.FriendlyName.Show());
    EXPECT_FALSE(options.CDText.Show());
    EXPECT_TRUE(options.NotifyText.Show());
    EXPECT_EQ(options.Layers.Count(), 0u);
    EXPECT_EQ(options.SkinAuthor, L"author");
    EXPECT_EQ(options.AnimationCount, 12);
}

TEST(OsdImagesOptions, ConstructionAppliesTheReset)
{
    TOSDImagesOptions options;
    EXPECT_EQ(options.PeakMeter.Max, -1);
    EXPECT_EQ(options.PeakMeter.Orientation, ooHorizontal);
    EXPECT_TRUE(options.Background.Colorize);
    // A fresh object already holds the reset values, with PeakMeter.Colorize at its constructed
    // false, since Reset never touches it.
    EXPECT_FALSE(options.PeakMeter.Colorize);

    TOSDImagesOptionsEx extended;
    EXPECT_EQ(extended.DigitalUMeterPos1_20, (TPoint{-1, -1}));
    EXPECT_EQ(extended.DigitalUMeterPos2_32, (TPoint{-1, -1}));
    // The primary position DigitalUMeterPos_20 starts at (0, 0) and is not reset, unlike the
    // secondary positions, which start at (-1, -1).
    EXPECT_EQ(extended.DigitalUMeterPos_20, (TPoint{0, 0}));
    EXPECT_EQ(extended.PeakMeter.Max, -1);
}

TEST(OsdImagesOptions, ExtendedResetTouchesOnlySecondaryDigitPositions)
{
    TOSDImagesOptionsEx options;
    options.DigitalUMeterPos_20 = TPoint{4, 5};
    options.DigitalHMeterPos_32 = TPoint{6, 7};
    options.DigitalUMeterPos1_20 = TPoint{1, 1};
    options.DigitalTMeterPos1_24 = TPoint{2, 2};
    options.PeakMeter.Max = 50;

    TOSDImagesOptions& base = options;
    // The extended class's secondary positions change only if the base call reaches the derived
    // Reset, which this check relies on.
    base.Reset();  // through the base, as the readers call it

    EXPECT_EQ(options.DigitalUMeterPos_20, (TPoint{4, 5}));
    EXPECT_EQ(options.DigitalHMeterPos_32, (TPoint{6, 7}));
    EXPECT_EQ(options.DigitalUMeterPos1_20, (TPoint{-1, -1}));
    EXPECT_EQ(options.DigitalTMeterPos1_24, (TPoint{-1, -1}));
    EXPECT_EQ(options.PeakMeter.Max, -1);
}

TEST(OsdLayersOptions, AddHandsOutAnItemWrittenInPlace)
{
    TOSDLayersOptions layers;
    // Add returns a reference to the stored item, so writes through it, including through the
    // reference that Position() returns, show up in Items(0).
    TOSDLayerOptions& layer = layers.Add();
    EXPECT_FALSE(layer.Enable());
    EXPECT_EQ(layer.LayerIndex(), 0);
    layer.Position().X = 11;
    layer.Position().Y = 12;
    layers.Add().SetPosition(TPoint{3, 4});
    ASSERT_EQ(layers.Count(), 2u);
    EXPECT_EQ(layers.Items(0).Position(), (TPoint{11, 12}));
    EXPECT_EQ(layers.Items(1).Position(), (TPoint{3, 4}));
}

}  // namespace
