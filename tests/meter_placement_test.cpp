// Where the meter window lands and how it snaps, over described screens.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "meter/MeterPlacement.h"

namespace {

// Checks where the meter window lands and how it snaps, using hand-built screen layouts. Each
// placement case builds a TScreenLayout from these monitor helpers, and
// PutsTheWindowWhereTheRuleSays turns it into a TPlacementRequest, then compares the point that
// ComputeWindowPosition returns. A second table passes a 300 x 80 window and a buffer of 10 to
// SnapToMonitorEdges. Smaller tests pin down how far SnapEdge reaches, which monitor
// NearestMonitor picks, and RoundHalfEven's rounding of halves to even, which ExactHalvesToEven
// also expects of exact percentages.
TMonitorArea Monitor(RECT bounds, RECT work) { return TMonitorArea{bounds, work}; }
// The one-argument form gives a monitor with no taskbar, so its work area equals its bounds.
TMonitorArea Monitor(RECT bounds) { return TMonitorArea{bounds, bounds}; }

// A 1920 x 1080 primary with a 40-pixel taskbar at the bottom, and a
// 1280 x 1024 monitor to its left.
TScreenLayout TwoMonitors()
{
    TScreenLayout screen;
    screen.Monitors = {Monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}), Monitor({-1280, 0, 0, 1024})};
    // Whole-screen cases read PrimaryWorkArea and ScreenWidth/Height rather than Monitors[0]; for
    // example, NegativeIndexIsWholeScreen excludes the taskbar and lands at y 0 of this 1040-high
    // area.
    screen.PrimaryWorkArea = {0, 0, 1920, 1040};
    // The desktop starts at the left monitor's -1280. Whole-screen centring therefore measures a
    // width of 3200 from there, putting the centre at -1280 + 1600.
    screen.DesktopRect = {-1280, 0, 1920, 1080};
    screen.ScreenWidth = 1920;
    screen.ScreenHeight = 1080;
    return screen;
}

// One row of the placement table: the screen, the fields copied into TPlacementRequest, a cursor
// set by the near-cursor and olNone rows, and the expected top-left point.
struct PlacementCase {
    const char* name;
    TScreenLayout screen;
    TOSDLocation location;
    int monitor;
    bool excludeTaskbar;
    // Percentages of the area's width and height at which the window's centre goes. For example,
    // 50, 90 on 1920 x 1080 gives a centre of 960, 972, and subtracting half of 300 x 80 gives a
    // top-left of 810, 932.
    TPointEx exact;
    int width, height;
    POINT cursor;
    POINT expected;
};

// Lets gtest show a failing case by its name instead of dumping its bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

// The desktop and the primary both equal the single given monitor, and the screen size comes from
// its bounds.
TScreenLayout OneMonitor(RECT bounds, RECT work)
{
    TScreenLayout screen;
    screen.Monitors = {Monitor(bounds, work)};
    screen.PrimaryWorkArea = work;
    screen.DesktopRect = bounds;
    screen.ScreenWidth = bounds.right - bounds.left;
    screen.ScreenHeight = bounds.bottom - bounds.top;
    return screen;
}

// A 1920 x 1080 primary with a monitor of the same size above it.
TScreenLayout MonitorAbove()
{
    TScreenLayout screen = OneMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
    screen.Monitors.push_back(Monitor({0, -1080, 1920, 0}));
    // The desktop is widened upward to -1080, so the whole-screen centre is at y 0, giving -40 for
    // an 80-high window. The bottom-right row still ends at 1080 - 80 = 1000.
    screen.DesktopRect = {0, -1080, 1920, 1080};
    return screen;
}

// A 1000 x 800 monitor at (100, 50) and a 200 x 100 window for the anchors.
const RECT Anchored{100, 50, 1100, 850};

// The rows show these rules. Exact percentages use the monitor's full bounds even when the taskbar
// is excluded, and halves round to even, so 1.25% of 200 is 2.5, which becomes 2. An index below 0
// or past the end means the whole screen. olNearCursor stays inside the monitor under the cursor,
// not the requested one, and a window larger than that monitor aligns with its right and bottom
// edges. Far-off exact points keep min(16, size) pixels visible, so a 10 x 10 window at 200% lands
// at 1910.
const PlacementCase Cases[] = {
    {"ExactOnFullHd", TwoMonitors(), olExact, 0, false, {50.0, 90.0}, 300, 80, {}, {810, 932}},
    {"ExactAtTopLeftCorner", TwoMonitors(), olExact, 0, false, {0.0, 0.0}, 300, 80, {}, {-150, -40}},
    {"ExactIgnoresTaskbar", TwoMonitors(), olExact, 0, true, {50.0, 100.0}, 300, 80, {}, {810, 1040}},
    {"ExactHalvesToEven", OneMonitor({0, 0, 200, 200}, {0, 0, 200, 200}), olExact, 0, false, {1.25, 1.75}, 0, 0, {},
     {2, 4}},
    {"ExactOnLeftMonitor", TwoMonitors(), olExact, 1, false, {50.0, 50.0}, 300, 80, {}, {-640 - 150, 512 - 40}},
    {"ExactWholeScreenUsesPrimarySize", TwoMonitors(), olExact, -1, false, {50.0, 50.0}, 300, 80, {}, {810, 500}},
    // However far off the stored point lies, 16 x 16 pixels of the window (all of a smaller one)
    // stay on the monitor.
    {"ExactAtMinusHundredKeepsAVisiblePart", OneMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}), olExact, 0, false,
     {-100.0, -100.0}, 300, 64, {}, {-300 + 16, -64 + 16}},
    {"ExactFarOffInSixtyFourBits", TwoMonitors(), olExact, 1, false, {-1e10, 3.4e38}, 300, 80, {},
     {-1280 - 300 + 16, 1024 - 16}},
    {"ExactSmallWindowStaysWhole", OneMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1080}), olExact, 0, false,
     {200.0, -200.0}, 10, 10, {}, {1910, 0}},
    {"CenterOddSizes", OneMonitor({100, 0, 2019, 1080}, {100, 0, 2019, 1080}), olCenter, 0, false, {}, 301, 80, {},
     {100 + 959 - 150, 500}},
    {"Center", OneMonitor(Anchored, Anchored), olCenter, 0, false, {}, 200, 100, {}, {500, 400}},
    {"TopLeft", OneMonitor(Anchored, Anchored), olTopLeft, 0, false, {}, 200, 100, {}, {100, 50}},
    {"TopCenter", OneMonitor(Anchored, Anchored), olTopCenter, 0, false, {}, 200, 100, {}, {500, 50}},
    {"TopRight", OneMonitor(Anchored, Anchored), olTopRight, 0, false, {}, 200, 100, {}, {900, 50}},
    {"CenterLeft", OneMonitor(Anchored, Anchored), olCenterLeft, 0, false, {}, 200, 100, {}, {100, 400}},
    {"CenterRight", OneMonitor(Anchored, Anchored), olCenterRight, 0, false, {}, 200, 100, {}, {900, 400}},
    {"BottomLeft", OneMonitor(Anchored, Anchored), olBottomLeft, 0, false, {}, 200, 100, {}, {100, 750}},
    {"BottomCenter", OneMonitor(Anchored, Anchored), olBottomCenter, 0, false, {}, 200, 100, {}, {500, 750}},
    {"BottomRight", OneMonitor(Anchored, Anchored), olBottomRight, 0, false, {}, 200, 100, {}, {900, 750}},
    {"BottomRightOfWorkArea", TwoMonitors(), olBottomRight, 0, true, {}, 300, 80, {}, {1620, 960}},
    {"TopLeftOfLeftMonitor", TwoMonitors(), olTopLeft, 1, false, {}, 300, 80, {}, {-1280, 0}},
    {"BottomRightOfLeftMonitor", TwoMonitors(), olBottomRight, 1, false, {}, 300, 80, {}, {-300, 944}},
    // The whole screen is taken where it lies: below a top taskbar, and with
    // monitors left of or above the primary one.
    {"WholeScreenWorkAreaBelowTopTaskbar", OneMonitor({0, 0, 1920, 1080}, {0, 40, 1920, 1080}), olTopLeft, -1, true,
     {}, 300, 80, {}, {0, 40}},
    {"WholeScreenCenterSpansDesktop", TwoMonitors(), olCenter, -1, false, {}, 300, 80, {}, {-1280 + 1600 - 150, 540 - 40}},
    {"IndexPastTheEndIsWholeScreen", TwoMonitors(), olCenter, 2, false, {}, 300, 80, {}, {-1280 + 1600 - 150, 540 - 40}},
    {"WholeScreenCenterWithMonitorAbove", MonitorAbove(), olCenter, -1, false, {}, 300, 80, {}, {810, -40}},
    {"WholeScreenBottomRightWithMonitorAbove", MonitorAbove(), olBottomRight, -1, false, {}, 300, 80, {}, {1620, 1000}},
    {"NegativeIndexIsWholeScreen", TwoMonitors(), olTopRight, -7, true, {}, 300, 80, {}, {1620, 0}},
    {"NearCursorStopsAtRightEdge", TwoMonitors(), olNearCursor, 1, true, {}, 300, 80, {1900, 500}, {1620, 500}},
    {"NearCursorStopsAtBottomEdge", TwoMonitors(), olNearCursor, 0, false, {}, 300, 80, {-700, 1000}, {-700, 944}},
    {"NearCursorFree", TwoMonitors(), olNearCursor, 0, false, {}, 300, 80, {200, 300}, {200, 300}},
    {"NearCursorLargerThanMonitor", OneMonitor({0, 0, 800, 600}, {0, 0, 800, 600}), olNearCursor, 0, false, {}, 1000,
     700, {10, 10}, {-200, -100}},
    {"None", TwoMonitors(), olNone, 0, false, {}, 300, 80, {500, 500}, {0, 0}},
    {"NoSizeNamesTopLeftPoint", OneMonitor(Anchored, Anchored), olBottomRight, 0, false, {}, 0, 0, {}, {1100, 850}},
};

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, PutsTheWindowWhereTheRuleSays)
{
    const PlacementCase& c = GetParam();
    // The parameter is const, so the layout is copied in order to receive the case's cursor.
    TScreenLayout screen = c.screen;
    screen.Cursor = c.cursor;
    TPlacementRequest request;
    request.Location = c.location;
    request.Monitor = c.monitor;
    request.ExcludeTaskbar = c.excludeTaskbar;
    request.ExactLocation = c.exact;
    request.Width = c.width;
    request.Height = c.height;
    const POINT at = ComputeWindowPosition(screen, request);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
}

// Each instance is named after its case, so names must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, PlacementTest, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SnapCase {
    const char* name;
    TMonitorArea monitor;
    POINT topLeft;
    POINT expected;
};

void PrintTo(const SnapCase& c, std::ostream* out) { *out << c.name; }

// The primary of TwoMonitors with a 300 x 80 window and the default buffer of 10.
const TMonitorArea Primary = Monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
// The work area ends 5 pixels above the monitor's bottom, so one window bottom can be within the
// buffer of both edges.
const TMonitorArea ThinTaskbar = Monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1075});

// Any side that lies fewer than 10 pixels from an edge, inside or outside, moves onto it; a side
// exactly 10 away stays put. The bottom can snap to the work area or to the monitor. At y 998 the
// bottom is at 1078, which is 38 from the work area but 2 from the monitor, so the window lands at
// 1000.
const SnapCase SnapCases[] = {
    {"LeftAt9Snaps", Primary, {9, 500}, {0, 500}},
    {"LeftAt10Stays", Primary, {10, 500}, {10, 500}},
    {"LeftOutside9Snaps", Primary, {-9, 500}, {0, 500}},
    {"LeftOutside10Stays", Primary, {-10, 500}, {-10, 500}},
    {"TopAt9Snaps", Primary, {500, 9}, {500, 0}},
    {"RightSideAt9Snaps", Primary, {1920 - 300 - 9, 500}, {1620, 500}},
    {"RightSideAt10Stays", Primary, {1920 - 300 - 10, 500}, {1610, 500}},
    {"FiveAboveWorkAreaBottomLandsOnIt", Primary, {500, 1040 - 80 - 5}, {500, 960}},
    {"NearMonitorBottomOnly", Primary, {500, 1080 - 80 - 2}, {500, 1000}},
    {"WorkAreaWinsWhereBothApply", ThinTaskbar, {500, 1080 - 80 - 3}, {500, 995}},
    {"MonitorAtNegativeCoordinates", Monitor({-1280, 0, 0, 1024}), {-1275, 1024 - 80 + 4}, {-1280, 944}},
    {"FarFromEveryEdge", Primary, {700, 400}, {700, 400}},
};

class SnapTest : public testing::TestWithParam<SnapCase> {};

TEST_P(SnapTest, PullsSidesOntoNearEdges)
{
    const SnapCase& c = GetParam();
    // Every expected value in SnapCases assumes this fixed 300 x 80 size and buffer of 10.
    const POINT snapped = SnapToMonitorEdges(c.topLeft, SIZE{300, 80}, c.monitor, 10);
    EXPECT_EQ(snapped.x, c.expected.x);
    EXPECT_EQ(snapped.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(Edges, SnapTest, testing::ValuesIn(SnapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SnapEdgeTest, BufferSetsTheReach)
{
    // The first argument snaps to 0 when it lies fewer than buffer pixels away and stays when it
    // is exactly buffer away. With a buffer of 5, 4 becomes 0 while 5 stays.
    EXPECT_EQ(SnapEdge(4, 0, 0, 5), 0);
    EXPECT_EQ(SnapEdge(5, 0, 0, 5), 5);
    EXPECT_EQ(SnapEdge(1, 0, 0, 0), 1);  // a buffer of 0 never snaps, not even at 1 pixel
    EXPECT_EQ(SnapEdge(0, 0, 0, 0), 0);
}

TEST(NearestMonitorTest, HoldingMonitorElseClosestElseNone)
{
    const TScreenLayout screen = TwoMonitors();
    EXPECT_EQ(NearestMonitor(screen.Monitors, POINT{-5, 10}), 1);
    // Right edges are exclusive: x 0 lies on the primary, not on the left monitor, whose bounds
    // end at 0.
    EXPECT_EQ(NearestMonitor(screen.Monitors, POINT{0, 10}), 0);
    // A point on no monitor goes to the closest one; at 5000 that is the primary.
    EXPECT_EQ(NearestMonitor(screen.Monitors, POINT{5000, 10}), 0);
    // (-3000, 1050) is 1720 left of and 26 below the left monitor, but 3000 left of the primary,
    // so the nearer left monitor wins.
    EXPECT_EQ(NearestMonitor(screen.Monitors, POINT{-3000, 1050}), 1);
    // An empty monitor list yields -1, not a valid index.
    EXPECT_EQ(NearestMonitor({}, POINT{0, 0}), -1);
}

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour)
{
    // Exact halves go to the even neighbour in both directions: 2.5 becomes 2, and -1.5 becomes
    // -2.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(-1.5), -2);
    EXPECT_EQ(RoundHalfEven(10.4999), 10);
    // Values that are not finite give 0 rather than an out-of-range integer.
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::infinity()), 0);
}

}  // namespace
