#pragma once
// The image display style: one on-screen picture composed from skin pictures
// for one kind of event (volume, balance, CD eject, drives in and out,
// brightness, battery, notification), with six layer passes between its fixed
// steps, a three-digit readout, texts, and level pictures that move, are cut,
// switch frames or turn with the level.
//
// The composer works on a snapshot of what the meter object holds (pictures,
// options, values), taken under the object's picture lock, so it can be
// driven and checked without a window or a thread. It returns the finished
// picture; pushing it to the window is the meter object's job.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "meter/DisplayLayers.h"
#include "meter/MeterPicture.h"
#include "meter/uOSDOptionsObject.h"

// Shared with the meter object, which keeps the same values in one byte each.
enum TOSDType : std::uint8_t {
    otVolume,
    otBalance,
    otCDEject,
    otUSBIn,
    otUSBOut,
    otBrigth,  // the design's own spelling, kept on purpose
    otBattery,
    otNotification,
    otNETDriveIn,
    otNETDriveOut,
};

// Largest picture a paint makes: a side and a pixel count (256 MiB at four bytes a pixel).
inline constexpr int MaxDisplaySide = 16384;
inline constexpr long long MaxDisplayPixels = 1LL << 26;
// Largest text size drawn, in pixels: GDI+ slows down steeply above it, and an
// outlined text of 16384 pixels ends the process under Wine.
inline constexpr int MaxTextSize = 1024;

using TTextOptionsList = std::vector<std::unique_ptr<TOSDTextOptions>>;

// Everything one paint of the image style reads. The pictures and the options
// belong to the meter object and must outlive the paint.
struct TImageDisplayState {
    const TOSDImagesOptions* Options = nullptr;

    const TPicture* Background = nullptr;
    const TPicture* BackgroundMute = nullptr;
    const TPicture* Eject = nullptr;
    const TPicture* USB = nullptr;  // drive coming in on its left half, going out on its right half
    const TPicture* Bright = nullptr;
    const TPicture* Battery = nullptr;
    const TPicture* Notification = nullptr;
    const TPicture* Meter = nullptr;
    const TPicture* MeterMute = nullptr;
    const TPicture* DigitalMeter = nullptr;  // one column of the digits 0 to 9
    const TPicture* MuteEffect = nullptr;
    const TPicture* Glass = nullptr;
    const TPicture* Gloss = nullptr;
    const TPicture* MeterLeft = nullptr;
    const TPicture* MeterRight = nullptr;
    std::span<const TPictureSlot> Meters;        // frames of the level picture
    std::span<const TPictureSlot> MetersMute;    // the same while muted
    std::span<const TPictureSlot> MeterEffects;  // one picture per meter effect
    std::span<const std::vector<TPictureSlot>> MetersEffect;  // frames per meter effect
    std::span<const TPictureSlot> Animation;
    const TOSDLaers* Layers = nullptr;

    TOSDType OsdType = otVolume;
    std::uint8_t VolumePercent = 0;
    std::uint8_t BrightPercent = 0;
    std::uint8_t BatteryLifePercent = 0;
    bool VolumeMute = false;
    std::wstring Text;
    std::wstring DeviceDriveLetter;
    std::wstring DeviceFriendlyName;
    int AnimationIndex = 0;
    TOSDOrientation DigitalMeterOrientation = ooNone;
    std::uint32_t ContourColor = 0;
    int ContourSize = 3;
    int Width = 0;   // the meter's size, stretch included
    int Height = 0;
    int StretchPercent = 100;
    TPeakMeterDrawState PeakMeter;            // the audio meter's channels, drawn by the layer passes
    Gdiplus::ImageAttributes* Tint = nullptr;  // the colorization, or none
};

class TImageDisplay {
public:
    explicit TImageDisplay(const TImageDisplayState& State) : FState(State) {}

    // The picture for the event kind, scaled by the stretch; none when the
    // kind has no base picture or the picture would be out of bounds.
    std::unique_ptr<Gdiplus::Bitmap> Compose();

    void DrawBackground(Gdiplus::Graphics& G, const TPicture& Picture);
    // Draws Source scaled by the stretch into Target.
    void DrawStretched(Gdiplus::Bitmap& Source, Gdiplus::Graphics& Target);

    // Layer passes 0 to 5; any other number draws nothing.
    void DrawLayer(int LayerIndex, Gdiplus::Graphics& G);
    void DrawAnimation(Gdiplus::Graphics& G);
    void DrawMuteEffect(Gdiplus::Graphics& G);
    static void DrawLayerImage(Gdiplus::Graphics& G, const TPicture& Picture, const TPoint& Pos);
    void DrawDigitalMeter(Gdiplus::Graphics& G, std::uint8_t Value);

    // Texts (DisplayText.cpp).
    void DrawTexts(Gdiplus::Graphics& G, const std::wstring& GivenText, const TTextOptionsList& List, int LayerIndex);
    void DrawTextOption(Gdiplus::Graphics& G, const std::wstring& GivenText, const TOSDCustomTextOptions& Option,
                        int LayerIndex);

    // Level pictures (LevelPictures.cpp).
    void DrawMeter(Gdiplus::Graphics& G, std::uint8_t Percent);
    void DrawMeterEffects(Gdiplus::Graphics& G, std::uint8_t Percent, int LayerIndex);

private:
    void DrawTextItem(Gdiplus::Graphics& G, const std::wstring& Text, const TOSDTextOptions& Item);
    void DrawVolumeKind(Gdiplus::Graphics& G, const TPicture& Base);
    void DrawLevelKind(Gdiplus::Graphics& G, std::uint8_t Percent);
    Gdiplus::ImageAttributes* TintWhen(bool Colorize) const { return Colorize ? FState.Tint : nullptr; }

    const TImageDisplayState& FState;
};

// A new transparent ARGB picture, or none when a side is not positive or the
// size is beyond the bounds above (logged once) or cannot be allocated.
std::unique_ptr<Gdiplus::Bitmap> NewDisplayBitmap(long long Width, long long Height);

// Writes one line to the error log, the first time only, for a value too large to draw.
void LogTooLargeOnce(const std::wstring& What);

// Draws a picture at (X, Y) in its own size.
void DrawPictureAt(Gdiplus::Graphics& G, const TPicture& Picture, Gdiplus::REAL X, Gdiplus::REAL Y,
                   Gdiplus::ImageAttributes* Attributes = nullptr);

// The readout's digits and where they go.
struct TDigitPlacement {
    int Digit = 0;
    TPoint Pos;
};
std::vector<TDigitPlacement> DigitalMeterDigits(const TOSDDigitalMeterOptions& Options, std::uint8_t Value);

// The skin's active area as whole pixels: left and top cut toward zero, and
// width and height cut toward zero before they are added.
RECT ActiveAreaRect(const TRectF& Area);

// Level pictures: steps, frame index and rotation angle.
int MeterSteps(std::int32_t Max, int Percent);
int FrameIndex(std::size_t FrameCount, int Percent);
int RotationAngle(std::int32_t Min, std::int32_t Max, int Percent);
// Draws Picture turned by Angle degrees (clockwise) about its centre, its unturned top-left at Pos.
void DrawRotated(int Angle, const TPicture& Picture, const TPoint& Pos, Gdiplus::Graphics& G);

// The text with every "#Time" and "#Date" (any letter case) replaced by the
// given moment in the user's long time and short date formats.
std::wstring FormatDisplayText(const std::wstring& Text, const SYSTEMTIME& TimeNow, const SYSTEMTIME& DateNow);
// The same at the current local time.
std::wstring FormatText(const std::wstring& Text);
