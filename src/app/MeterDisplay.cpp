/*
 * Drives the meter object from the program's side. The level poll reads one sample and repaints
 * only when a level changed. Showing goes through two halves: LoadPeakMeterSkin reads the chosen
 * skin, and ShowLoadedPeakMeter copies the stored settings globals into the meter and shows it.
 * ShowPeakMeterOn runs both halves and pauses the level timer around the load. SkinImagesLoaded is
 * shared between TakePeakMeterSkin, which sets it, and the loader, which then skips the pictures.
 * DraggedMeterPosition turns a dragged rectangle back into the percentages the settings hold.
 */
#include "app/MeterDisplay.h"

#include <cmath>
#include <exception>
#include <utility>

#include "app/MeterSettings.h"
#include "meter/SkinReader.h"
#include "meter/uOSDImagesPro.h"
#include "support/uCustomInfo.h"
#include "support/uLogger.h"
#include "support/uTools.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"

bool ShowAudioMeterInfo(TOSDImagesPro& Meter, const TLevelSource& Source)
{
    try {
        const std::optional<TChannelLevels> levels = Source();
        if (!levels) return false;
        // An unchanged pair skips the repaint: the same 42/37 twice gives false on the second
        // step.
        if (levels->Left == Meter.GetAudioMeteLeftPercent() && levels->Right == Meter.GetAudioMeteRightPercent())
            return false;
        Meter.SetAudioMeteLeftPercent(levels->Left);
        Meter.SetAudioMeteRightPercent(levels->Right);
        Meter.Repaint();
        return true;
    } catch (const std::exception& e) {
        Logger().Error(L"Error ShowAudioMeterInfo: " + ExceptionMessage(e));
    } catch (...) {
        Logger().Error(L"Error ShowAudioMeterInfo: unknown failure");
    }
    return false;
}

bool ShowAudioMeterInfo(TOSDImagesPro& Meter) { return ShowAudioMeterInfo(Meter, ReadDefaultOutputLevels); }

int MeterAlpha(int TransparentPercent)
{
    // Worked case: 33 gives 84.15, truncated to 84, so the alpha is 171; 0 gives a fully opaque
    // 255.
    return 255 - static_cast<int>(std::trunc(TransparentPercent * 2.55));
}

namespace {
// The chosen skin's folder when it holds "Skin.xml", else empty: an empty path would name the
// current folder.
std::wstring ChosenSkinFolder()
{
    const std::wstring folder = CurrentSkinInfo ? CurrentSkinInfo->FullPath() : std::wstring();
    return !folder.empty() && FileExists(folder + L"Skin.xml") ? folder : std::wstring();
}
}  // namespace

bool LoadPeakMeterSkin(TOSDImagesPro& Meter)
{
    const std::wstring folder = ChosenSkinFolder();
    if (folder.empty()) return false;
    // The pictures are read only once, until something clears the flag; LoadOsdOptions's answer
    // becomes the result.
    if (!SkinImagesLoaded) Meter.LoadAudioMeterImages(folder);
    return Meter.LoadOsdOptions(folder + L"Skin.xml", SkinImagesLoaded, SkinReadMeter);
}

void TakePeakMeterSkin(TOSDImagesPro& Meter, TMeterSkin Skin)
{
    Meter.TakeAudioMeterSkin(std::move(Skin));
    // Marks the pictures as present, so a later LoadPeakMeterSkin reads only the description.
    SkinImagesLoaded = true;
}

// A centred meter cannot be dragged even when Movable is set.
bool PeakMeterMovable() { return Movable && !InScreenCenter; }

void ShowLoadedPeakMeter(TOSDImagesPro& Meter, bool OnMeterThread, bool DragUnderWay)
{
    Meter.SetOsdStyle(osAudioMeter);
    Meter.SetMovable(PeakMeterMovable() || DragUnderWay);
    Meter.SetMonitor(MonitorIndex);
    // Set only when it differs from what the meter holds, so an unchanged setting makes no call.
    if (Meter.GetStayOnTop() != StayOnTop.load()) Meter.SetStayOnTop(StayOnTop.load());
    Meter.SetTransparent(MeterAlpha(MeterTransparent));
    Meter.SetScreenSnap(SnapToEdge);
    // When centred, PositionX and PositionY are not used for placement.
    if (InScreenCenter) {
        Meter.SetLocation(olCenter);
    } else {
        Meter.SetLocation(olExact);
        Meter.SetExactLocation(TPointEx{PositionX, PositionY});
    }
    if (OnMeterThread)
        Meter.ShowAudioMeterOnMeterThread();
    else
        Meter.ShowAudioMeter();
}

bool ShowPeakMeterOn(TOSDImagesPro& Meter, const std::function<void(bool Pause)>& PauseLevelTimer, bool DragUnderWay)
{
    // This is checked before pausing, so without a skin the level timer is never paused.
    if (ChosenSkinFolder().empty()) return false;
    PauseLevelTimer(true);
    bool described = false;
    try {
        described = LoadPeakMeterSkin(Meter);
    } catch (...) {
        // The timer is resumed before rethrowing, so a failed load does not leave it paused.
        PauseLevelTimer(false);
        throw;
    }
    PauseLevelTimer(false);
    // The timer is running again here; false means the skin describes no meter.
    if (!described) return false;
    ShowLoadedPeakMeter(Meter, false, DragUnderWay);
    return true;
}

TDraggedPosition DraggedMeterPosition(POINT TopLeft, SIZE Size, const std::vector<TMonitorArea>& Monitors)
{
    // The centre uses integer halves: TopLeft (100,50) with Size (201,100) gives (200,100).
    const POINT centre{TopLeft.x + Size.cx / 2, TopLeft.y + Size.cy / 2};
    const int index = NearestMonitor(Monitors, centre);
    // With no monitor, the default position is returned: 0, 0 and monitor -1.
    if (index < 0) return {};
    const RECT& bounds = Monitors[static_cast<size_t>(index)].Bounds;
    // The signed offset from the monitor's edge, so that a centre beyond the edge stays there.
    auto percent = [](LONG at, LONG start, LONG length) {
        if (length <= 0) return 0.0;
        // Worked case: centre x 1500, left 1280, width 1920 gives 220/1920×1000 = 114.58, rounded
        // to 115, so the result is 11.5. A centre left of the edge gives a negative value.
        return RoundHalfEven((static_cast<double>(at) - start) / length * 1000.0) / 10.0;
    };
    return TDraggedPosition{percent(centre.x, bounds.left, bounds.right - bounds.left),
                            percent(centre.y, bounds.top, bounds.bottom - bounds.top), index};
}
