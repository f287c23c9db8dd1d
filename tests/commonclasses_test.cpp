// Placement settings, the per-application settings pair and the rectangle helpers.
#include <gtest/gtest.h>

#include "support/uCommonClasses.h"
#include "base/Exception.h"

namespace {

// Has no AssignTo for TOSDSettings, so assigning it to one must fail; its ClassName is the name
// the error message quotes.
class TUnrelated : public TPersistent {
public:
    std::wstring ClassName() const override { return L"TUnrelated"; }
};

// A class that knows how to hand its state to a TOSDSettings.
class TPlacementSource : public TPersistent {
public:
    std::wstring ClassName() const override { return L"TPlacementSource"; }

protected:
    // Assign on a TOSDSettings falls back to this when the source is not a TOSDSettings; only the
    // location is handed over, and any other destination goes to the base, which raises the
    // "Cannot assign" error.
    void AssignTo(TPersistent* Dest) const override
    {
        if (auto* settings = dynamic_cast<TOSDSettings*>(Dest)) {
            settings->SetLocation(olBottomRight);
            return;
        }
        TPersistent::AssignTo(Dest);
    }
};

// The defaults are an exact place at 50 / 90, 100 percent stretch, not changed and the taskbar not
// excluded.
void ExpectDefaults(const TOSDSettings& s)
{
    EXPECT_EQ(s.Location(), olExact);
    EXPECT_EQ(s.Coordinates().FX, 50.0);
    EXPECT_EQ(s.Coordinates().FY, 90.0);
    EXPECT_EQ(s.StretchPercent(), 100);
    EXPECT_FALSE(s.Changed());
    EXPECT_FALSE(s.ExcludeTaskbar());
}

TEST(OSDSettings, StartsWithItsDefaults)
{
    ExpectDefaults(TOSDSettings());
    // Pins olNone at ordinal 11 and TOSDLocation at one byte, so reordering or widening the enum
    // fails here.
    EXPECT_EQ(static_cast<int>(olNone), 11);
    EXPECT_EQ(sizeof(TOSDLocation), 1u);
}

// Each of the five values is set away from its default, so a value Assign skips would show.
TEST(OSDSettings, AssignCopiesAllFiveValues)
{
    TOSDSettings source;
    source.SetLocation(olTopCenter);
    source.SetCoordinates({12.5, 77.25});
    source.SetStretchPercent(150);
    source.SetChanged(true);
    source.SetExcludeTaskbar(true);

    TOSDSettings target;
    target.Assign(&source);
    EXPECT_EQ(target.Location(), olTopCenter);
    EXPECT_EQ(target.Coordinates().FX, 12.5);
    EXPECT_EQ(target.Coordinates().FY, 77.25);
    EXPECT_EQ(target.StretchPercent(), 150);
    EXPECT_TRUE(target.Changed());
    EXPECT_TRUE(target.ExcludeTaskbar());
}

TEST(OSDSettings, AssignFromAForeignObjectFailsAndChangesNothing)
{
    TOSDSettings target;
    TUnrelated unrelated;
    try {
        target.Assign(&unrelated);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The message names the source's ClassName and the target; a null source is named "nil".
        EXPECT_EQ(e.Message(), L"Cannot assign a TUnrelated to a TOSDSettings");
    }
    try {
        target.Assign(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), L"Cannot assign a nil to a TOSDSettings");
    }
    // Both failed assigns left every value at its default.
    ExpectDefaults(target);

    TPlacementSource source;
    target.Assign(&source);
    EXPECT_EQ(target.Location(), olBottomRight);
}

TEST(RectHelpers, WidthAndHeightWithoutClamping)
{
    struct Case {
        RECT rect;
        int width, height;
    };
    // No clamping: the third rect has right < left, so the width is 10 - 50 = -40 and the height
    // is 30 - 40 = -10.
    const Case cases[] = {{{10, 20, 110, 70}, 100, 50}, {{0, 0, 0, 0}, 0, 0}, {{50, 40, 10, 30}, -40, -10}};
    for (const auto& c : cases) {
        EXPECT_EQ(RectWidth(c.rect), c.width);
        EXPECT_EQ(RectHeight(c.rect), c.height);
    }
}

TEST(AppSettings, EqualsComparesBothListsInOrderAndCase)
{
    TAppSettings a;
    EXPECT_EQ(a.Count(), 0);
    a.AppName = {L"one.exe", L"two.exe"};
    a.AppSettings = {L"1", L"2"};
    EXPECT_EQ(a.Count(), 2);

    TAppSettings same = a;
    TAppSettings reordered = a;
    reordered.AppName = {L"two.exe", L"one.exe"};
    TAppSettings otherCase = a;
    otherCase.AppName[0] = L"ONE.exe";
    TAppSettings otherSetting = a;
    otherSetting.AppSettings[1] = L"3";

    // Equals compares both lists position by position and case-sensitively, so reordering names,
    // changing a name's case or changing one setting breaks equality.
    EXPECT_TRUE(a.Equals(&same));
    EXPECT_FALSE(a.Equals(&reordered));
    EXPECT_FALSE(a.Equals(&otherCase));
    EXPECT_FALSE(a.Equals(&otherSetting));
    // A null argument compares unequal.
    EXPECT_FALSE(a.Equals(nullptr));

    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_TRUE(a.AppSettings.empty());
}

}  // namespace
