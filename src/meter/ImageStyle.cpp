// The meter object's image style: its painter, the pictures a caller hands
// in, and the values only that style reads. The drawing itself is the image
// display's (ImageDisplay.h); the painter takes a snapshot of the object under
// its picture lock, composes, and pushes the result like the audio meter.
#include "meter/uOSDImagesPro.h"

#include <utility>

void TOSDImagesPro::PaintImageOSD()
{
    // The lock is released inside ComposeImageOSDPicture, so it is not held during the push.
    const auto composed = ComposeImageOSDPicture();
    // Nothing is pushed when composing returns none; the low byte of FTransparent is the alpha
    // handed to the push.
    if (composed) PushLayered(WinHandle(), static_cast<BYTE>(FTransparent.load() & 0xFF), *composed);
}

std::unique_ptr<Gdiplus::Bitmap> TOSDImagesPro::ComposeImageOSDPicture()
{
    // The snapshot only points at the picture slots, so the lock must cover both the snapshot and
    // the composing.
    std::lock_guard lock(FPictureLock);
    // Must stay alive through Compose, because TImageDisplay keeps a reference to it.
    const TImageDisplayState state = ImageDisplayState();
    return TImageDisplay(state).Compose();
}

// Called with FPictureLock held.
TImageDisplayState TOSDImagesPro::ImageDisplayState()
{
    TImageDisplayState state;
    // Pointers and spans, not copies: they stay valid only while the lock keeps the setters from
    // replacing the slots.
    state.Options = FOsdOptions.get();
    state.Background = FBackground.get();
    state.BackgroundMute = FBackgroundMute.get();
    state.Eject = FEject.get();
    state.USB = FUSB.get();
    state.Bright = FBright.get();
    state.Battery = FBattery.get();
    state.Notification = FNotification.get();
    state.Meter = FMeter.get();
    state.MeterMute = FMeterMute.get();
    state.DigitalMeter = FDigitalMeter.get();
    state.MuteEffect = FMuteEffect.get();
    state.Glass = FGlass.get();
    state.Gloss = FGloss.get();
    state.MeterLeft = FMeterLeft.get();
    state.MeterRight = FMeterRight.get();
    state.Meters = FMeters;
    state.MetersMute = FMetersMute;
    state.MeterEffects = FMeterEffects;
    state.MetersEffect = FMetersEffect;
    state.Animation = FAnimation;
    state.Layers = &FLayers;
    // The atomic values are read one by one, so together they need not come from one instant.
    state.OsdType = FOsdType.load();
    state.VolumePercent = FVolumePercent.load();
    state.BrightPercent = FBrightPercent.load();
    state.BatteryLifePercent = FBatteryLifePercent.load();
    state.VolumeMute = FVolumeMute.load();
    // The strings are copied into the snapshot.
    state.Text = FText;
    state.DeviceDriveLetter = FDeviceDriveLetter;
    state.DeviceFriendlyName = FDeviceFriendlyName;
    state.AnimationIndex = FAnimationIndex.load();
    state.DigitalMeterOrientation = FDigitalMeterOrientation.load();
    state.ContourColor = FContourColor.load();
    state.ContourSize = FContourSize.load();
    state.Width = Width();
    state.Height = Height();
    state.StretchPercent = FStretchPercent.load();
    state.PeakMeter = PeakMeterDrawState();
    state.Tint = GetImageAttributes();
    return state;
}

void TOSDImagesPro::SetImagePicture(TImagePicture Which, TPictureSlot Picture)
{
    std::lock_guard lock(FPictureLock);
    TPictureSlot* slot = nullptr;
    switch (Which) {
    case TImagePicture::Background: slot = &FBackground; break;
    case TImagePicture::BackgroundMute: slot = &FBackgroundMute; break;
    case TImagePicture::MeterLeft: slot = &FMeterLeft; break;
    case TImagePicture::MeterRight: slot = &FMeterRight; break;
    case TImagePicture::Meter: slot = &FMeter; break;
    case TImagePicture::MeterMute: slot = &FMeterMute; break;
    case TImagePicture::MuteEffect: slot = &FMuteEffect; break;
    case TImagePicture::DigitalMeter: slot = &FDigitalMeter; break;
    case TImagePicture::Glass: slot = &FGlass; break;
    case TImagePicture::Gloss: slot = &FGloss; break;
    case TImagePicture::Eject: slot = &FEject; break;
    case TImagePicture::USB: slot = &FUSB; break;
    case TImagePicture::Bright: slot = &FBright; break;
    case TImagePicture::Battery: slot = &FBattery; break;
    case TImagePicture::Notification: slot = &FNotification; break;
    }
    // An unknown picture kind changes nothing and skips the size bookkeeping.
    if (!slot) return;
    *slot = std::move(Picture);
    // Runs under the lock, after the slot has been replaced.
    RememberSizePictures();
}

void TOSDImagesPro::SetImagePictures(TImagePictureList Which, std::vector<TPictureSlot> Pictures)
{
    std::lock_guard lock(FPictureLock);
    switch (Which) {
    case TImagePictureList::Meters: FMeters = std::move(Pictures); break;
    case TImagePictureList::MetersMute: FMetersMute = std::move(Pictures); break;
    case TImagePictureList::MeterEffects: FMeterEffects = std::move(Pictures); break;
    case TImagePictureList::Animation: FAnimation = std::move(Pictures); break;
    }
    if (Which == TImagePictureList::Animation) CycleChanged();  // frames to step give the timer work
}

void TOSDImagesPro::SetMetersEffect(std::vector<std::vector<TPictureSlot>> Frames)
{
    std::lock_guard lock(FPictureLock);
    FMetersEffect = std::move(Frames);
}

RECT TOSDImagesPro::ActiveAreaMute() const { return ActiveAreaRect(FOsdOptions->ActiveAreaMute); }

RECT TOSDImagesPro::ActiveAreaVolume() const { return ActiveAreaRect(FOsdOptions->ActiveAreaVolume); }
