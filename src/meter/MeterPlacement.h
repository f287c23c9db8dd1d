#pragma once
// Where the meter window goes on the screen and how it sticks to edges.
// Everything here works on a description of the screen so that it can be
// reasoned about (and checked) without real monitors; ReadScreenLayout fills
// that description from the system.
#include <windows.h>

#include <vector>

#include "base/Rounding.h"
#include "support/uCommonClasses.h"

// One monitor: its whole rectangle and the part left by taskbars and docked bars.
struct TMonitorArea {
    RECT Bounds{};
    RECT WorkArea{};
};

// The screen as the placement sees it, in virtual-screen pixels.
struct TScreenLayout {
    std::vector<TMonitorArea> Monitors;  // in the system's order
    RECT PrimaryWorkArea{};              // the screen's work area
    RECT DesktopRect{};                  // the rectangle around all monitors
    int ScreenWidth = 0;                 // the primary monitor's size
    int ScreenHeight = 0;
    POINT Cursor{};                      // the mouse cursor's position
};

// What is to be placed, and by which rule.
struct TPlacementRequest {
    TOSDLocation Location = olCenter;
    int Monitor = -1;  // -1, or any index outside the list, is the whole screen
    bool ExcludeTaskbar = false;
    TPointEx ExactLocation{};  // the window's centre in percent of the monitor
    int Width = 0;
    int Height = 0;
};


// Index of the monitor that holds the point, else of the one closest to it;
// -1 when the list is empty.
int NearestMonitor(const std::vector<TMonitorArea>& monitors, POINT point);

// The top-left corner for the request. A window at an exact point keeps at least 16 x 16
// pixels (all of a smaller window) on the monitor, however far off the point lies.
POINT ComputeWindowPosition(const TScreenLayout& screen, const TPlacementRequest& request);

// Pulls a coordinate onto an edge when its side (value + size) is closer than
// snapBuffer pixels to it.
int SnapEdge(int value, int size, int edge, int snapBuffer);

// Snaps a top-left corner of a window of the given size to the monitor's
// bounds, then to its work area (so the work area wins where both apply).
POINT SnapToMonitorEdges(POINT topLeft, SIZE size, const TMonitorArea& monitor, int snapBuffer);

// The current screen from the system.
TScreenLayout ReadScreenLayout();

// The system's monitor nearest to the point (bounds and work area).
TMonitorArea MonitorAreaNearest(POINT point);
