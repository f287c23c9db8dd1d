#pragma once
// The program's side of the meter: the 40 ms level sample that feeds the
// meter object, and bringing the chosen skin and the stored settings into the
// meter object before it is shown.
//
// Both run on the main thread; the meter window itself belongs to the meter
// thread, which the layered update and the placement reach across threads.
#include <windows.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/AudioEndpoint.h"
#include "meter/MeterPlacement.h"

class TOSDImagesPro;
struct TMeterSkin;

// Where a sample's levels come from: none when there is no meter or it could
// not answer.
using TLevelSource = std::function<std::optional<TChannelLevels>()>;

// One step of the level poll: reads the levels and, when either whole-percent
// level differs from what the meter holds, stores both and repaints. Answers
// whether it repainted. Never raises: a failure becomes one line in the error
// log, and the next step starts afresh.
bool ShowAudioMeterInfo(TOSDImagesPro& Meter, const TLevelSource& Source);
// The same on the default output.
bool ShowAudioMeterInfo(TOSDImagesPro& Meter);

// The meter's constant alpha for a transparency in percent: 255 minus the
// whole part of percent x 2.55 (10 gives 230, 50 gives 128, 90 gives 26).
int MeterAlpha(int TransparentPercent);
// Whether the settings let the user drag the meter: Movable, unless it keeps to the screen's
// centre.
bool PeakMeterMovable();

// Loads the chosen skin (CurrentSkinInfo) into the meter when its pictures are
// not there yet, pushes the stored settings into it and shows it. The level
// timer is held off while the skin loads (PauseLevelTimer(true), then false,
// also when the load raises). Without a chosen skin folder holding
// "Skin.xml", nothing happens at all. Answers whether the meter was shown.
// With DragUnderWay the meter stays movable whatever Movable says: a drag ends
// as a drag, and the setting applies from the next one.
bool ShowPeakMeterOn(TOSDImagesPro& Meter, const std::function<void(bool Pause)>& PauseLevelTimer,
                     bool DragUnderWay = false);
// Its two halves, for the program's start, which reads the skin while the meter thread makes
// its window. The first loads the chosen skin's pictures (when they are
// not there yet) and its description, and answers whether the skin describes a meter (false
// without a chosen skin folder holding "Skin.xml"); it needs no window. The second pushes the
// stored settings into the meter and shows it; OnMeterThread: the show runs on the meter
// thread (see TOSDImagesPro::ShowAudioMeterOnMeterThread).
bool LoadPeakMeterSkin(TOSDImagesPro& Meter);
void ShowLoadedPeakMeter(TOSDImagesPro& Meter, bool OnMeterThread, bool DragUnderWay = false);
// The first half for a skin the start has read whole already (see SettleStartSkin): the meter
// takes its pictures and description as they are, and nothing is read again.
void TakePeakMeterSkin(TOSDImagesPro& Meter, TMeterSkin Skin);

// Where a meter dragged to TopLeft stands in settings terms: its centre in
// percent of the monitor nearest to that centre, to one decimal place as the
// settings window shows it, and that monitor's index.
struct TDraggedPosition {
    double X = 0.0;
    double Y = 0.0;
    int Monitor = -1;
};
TDraggedPosition DraggedMeterPosition(POINT TopLeft, SIZE Size, const std::vector<TMonitorArea>& Monitors);
