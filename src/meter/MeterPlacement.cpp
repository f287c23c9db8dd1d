#include "meter/MeterPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

long long DistanceSquared(const RECT& rect, POINT point)
{
    const long long dx = point.x < rect.left ? rect.left - point.x : (point.x >= rect.right ? point.x - rect.right + 1 : 0);
    const long long dy = point.y < rect.top ? rect.top - point.y : (point.y >= rect.bottom ? point.y - rect.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

bool IsMonitorIndex(const TScreenLayout& screen, int index)
{
    return index >= 0 && static_cast<size_t>(index) < screen.Monitors.size();
}

POINT NearCursorPosition(const TScreenLayout& screen, int width, int height)
{
    const int nearest = NearestMonitor(screen.Monitors, screen.Cursor);
    const RECT bounds = nearest >= 0 ? screen.Monitors[static_cast<size_t>(nearest)].Bounds : screen.DesktopRect;
    POINT result = screen.Cursor;
    if (result.x + width > bounds.left + RectWidth(bounds)) result.x = bounds.left + RectWidth(bounds) - width;
    if (result.y + height > bounds.top + RectHeight(bounds)) result.y = bounds.top + RectHeight(bounds) - height;
    return result;
}

// How much of a window placed at an exact point stays on its monitor at least (all of a smaller
// window), so that no stored point, however far off, can put the meter out of reach.
constexpr long long MinVisiblePart = 16;

// One axis of an exact placement: the near side of a window of that size whose centre lies at
// percent of the monitor's span. The centre's offset is limited before it is rounded, which
// keeps the visible part and leaves every point that keeps it where the rounding puts it; the
// sums are done in 64 bits, as a stored percentage can be any number.
LONG ExactSide(LONG start, LONG length, double percent, int size)
{
    const long long span = std::max<long long>(length, 0);
    const long long extent = std::max(size, 0);
    const long long visible = std::min({MinVisiblePart, extent, span});
    const long long half = size / 2;
    const double offset = std::clamp(static_cast<double>(length) / 100.0 * percent,
                                     static_cast<double>(visible - extent + half),
                                     static_cast<double>(span - visible + half));
    const long long side = start + RoundHalfEven64(offset) - half;
    return static_cast<LONG>(std::clamp<long long>(side, std::numeric_limits<LONG>::min(),
                                                   std::numeric_limits<LONG>::max()));
}

POINT ExactPosition(const TScreenLayout& screen, const TPlacementRequest& request)
{
    RECT monitor{0, 0, screen.ScreenWidth, screen.ScreenHeight};
    if (IsMonitorIndex(screen, request.Monitor)) monitor = screen.Monitors[static_cast<size_t>(request.Monitor)].Bounds;
    return POINT{ExactSide(monitor.left, RectWidth(monitor), request.ExactLocation.FX, request.Width),
                 ExactSide(monitor.top, RectHeight(monitor), request.ExactLocation.FY, request.Height)};
}

// The area the anchors refer to: one monitor, or the whole screen where it really lies (a
// monitor left of or above the primary one puts the desktop's corner at negative coordinates).
RECT AnchorArea(const TScreenLayout& screen, const TPlacementRequest& request)
{
    if (IsMonitorIndex(screen, request.Monitor)) {
        const TMonitorArea& monitor = screen.Monitors[static_cast<size_t>(request.Monitor)];
        return request.ExcludeTaskbar ? monitor.WorkArea : monitor.Bounds;
    }
    return request.ExcludeTaskbar ? screen.PrimaryWorkArea : screen.DesktopRect;
}

}  // namespace

int NearestMonitor(const std::vector<TMonitorArea>& monitors, POINT point)
{
    int best = -1;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (size_t i = 0; i < monitors.size(); ++i) {
        const long long distance = DistanceSquared(monitors[i].Bounds, point);
        if (distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

POINT ComputeWindowPosition(const TScreenLayout& screen, const TPlacementRequest& request)
{
    if (request.Location == olExact) return ExactPosition(screen, request);
    if (request.Location == olNearCursor) return NearCursorPosition(screen, request.Width, request.Height);
    if (request.Location == olNone) return POINT{0, 0};

    const RECT area = AnchorArea(screen, request);
    const int left = area.left;
    const int top = area.top;
    const int width = RectWidth(area);
    const int height = RectHeight(area);
    const int centreX = left + width / 2 - request.Width / 2;
    const int centreY = top + height / 2 - request.Height / 2;
    const int rightX = left + width - request.Width;
    const int bottomY = top + height - request.Height;

    switch (request.Location) {
    case olCenter: return POINT{centreX, centreY};
    case olTopLeft: return POINT{left, top};
    case olTopCenter: return POINT{centreX, top};
    case olTopRight: return POINT{rightX, top};
    case olCenterLeft: return POINT{left, centreY};
    case olCenterRight: return POINT{rightX, centreY};
    case olBottomLeft: return POINT{left, bottomY};
    case olBottomCenter: return POINT{centreX, bottomY};
    case olBottomRight: return POINT{rightX, bottomY};
    default: return POINT{0, 0};
    }
}

int SnapEdge(int value, int size, int edge, int snapBuffer)
{
    const long long distance = static_cast<long long>(value) + size - edge;
    if (std::llabs(distance) < snapBuffer) return edge - size;
    return value;
}

POINT SnapToMonitorEdges(POINT topLeft, SIZE size, const TMonitorArea& monitor, int snapBuffer)
{
    for (const RECT& edges : {monitor.Bounds, monitor.WorkArea}) {
        topLeft.x = SnapEdge(topLeft.x, 0, edges.left, snapBuffer);
        topLeft.y = SnapEdge(topLeft.y, 0, edges.top, snapBuffer);
        topLeft.x = SnapEdge(topLeft.x, size.cx, edges.right, snapBuffer);
        topLeft.y = SnapEdge(topLeft.y, size.cy, edges.bottom, snapBuffer);
    }
    return topLeft;
}

namespace {

TMonitorArea AreaOf(HMONITOR monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    TMonitorArea area;
    if (monitor && GetMonitorInfoW(monitor, &info)) {
        area.Bounds = info.rcMonitor;
        area.WorkArea = info.rcWork;
    }
    return area;
}

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    reinterpret_cast<std::vector<TMonitorArea>*>(data)->push_back(AreaOf(monitor));
    return TRUE;
}

}  // namespace

TScreenLayout ReadScreenLayout()
{
    TScreenLayout screen;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&screen.Monitors));
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen.PrimaryWorkArea, 0);
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    screen.DesktopRect = RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                              top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    screen.ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    screen.ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    GetCursorPos(&screen.Cursor);
    return screen;
}

TMonitorArea MonitorAreaNearest(POINT point)
{
    return AreaOf(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
}
