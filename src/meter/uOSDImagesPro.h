#pragma once
// The meter object: owns the borderless per-pixel-alpha layered window, runs
// its message loop on a thread of its own, holds the skin's pictures and
// options, the levels shown, the placement and the fade state, and reports the
// window's moves, clicks and context-menu requests through its events (which
// run on the meter thread).
//
// The main thread writes the fields as single small values; the meter thread
// reads them. Fields shared that way are atomics. The events are set before
// StartThread, or afterwards through AttachEvents by an owner that shows the
// meter before it exists itself (the window then holds its input until the
// events are there); the other change afterwards is DetachEvents, for an owner
// that gives up on a thread that did not end and goes away before it.
//
// The window never closes itself: a request to close it (Alt+F4 on the meter,
// WM_CLOSE from anyone) is the owner's, through OnCloseRequest. One that comes
// before the owner has set that event waits for it; one that comes while the
// thread is stopping is dropped.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "meter/ImageDisplay.h"
#include "ui/MouseButton.h"
#include "ui/Window.h"
#include "meter/MeterFrames.h"
#include "meter/MeterPicture.h"
#include "meter/ProgressDisplay.h"
#include "meter/uOSDOptionsObject.h"
#include "meter/PaintGuard.h"
#include "support/uCommonClasses.h"
#include "base/Handles.h"

// <windows.h> maps LoadImage to LoadImageW; the meter object has a method of
// that name, so the macro goes (call the Win32 function as LoadImageW).
#ifdef LoadImage
#undef LoadImage
#endif

enum TOSDStyle : std::uint8_t { osImage, osProgress, osAudioMeter, osTrackbar };

// TOSDType, the kinds of event of the image style, comes with the image display.

enum TOSDActiveAreaType : std::uint8_t { aatNone, aatMute, aatVolume };


// Keys and buttons held during a mouse message.
enum TShiftFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
};
using TShiftState = unsigned;

class TOSDImagesPro;
class TPopupMenu;
struct TShowCycleState;

using TFormMove = std::function<void(int X, int Y)>;
using TOSDEvent = std::function<void(TOSDImagesPro& Sender, TOSDType OsdType, TOSDStyle OsdStyle)>;
using TOSDError = std::function<void(TOSDImagesPro& Sender, const std::wstring& AError)>;
using TContextPopupEvent = std::function<void(TOSDImagesPro& Sender, POINT MousePos, bool& Handled)>;
using TOSDKeyPressEvent = std::function<void(TOSDImagesPro& Sender, wchar_t& Key)>;
using TOSDKeyDownEvent = std::function<void(TOSDImagesPro& Sender, std::uint16_t& Key, TShiftState Shift)>;

// The window's class name (prefix plus the fixed suffix) and caption.
inline constexpr wchar_t OSDWindowClassPrefix[] = L"BrimloOSDWindow";
inline constexpr wchar_t OSDWindowClassSuffix[] = L"8A959E34B66841F0A99539717BEA4817";
inline constexpr wchar_t OSDWindowCaption[] = L"Brimlo OSD Window";

class TOSDImagesPro : public BaseWindow<TOSDImagesPro> {
public:
    // The class library's mouse and notify events, with the meter as their sender (the form
    // layer's events of these names carry no sender).
    using TMouseEvent =
        std::function<void(TOSDImagesPro& Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
    using TNotifyEvent = std::function<void(TOSDImagesPro& Sender)>;

    TOSDImagesPro();  // the thread exists, suspended; no window yet
    ~TOSDImagesPro();
    TOSDImagesPro(const TOSDImagesPro&) = delete;
    TOSDImagesPro& operator=(const TOSDImagesPro&) = delete;

    // Starts the meter thread and returns once its window exists (or could not be made). With
    // HoldInput the window is made disabled: a click or a drag does nothing until AttachEvents.
    void StartThread(bool HoldInput = false);
    // Starts the meter thread without waiting: the window is made meanwhile, and a StartThread
    // afterwards waits for it. Whatever needs the window (a show) comes after that wait.
    void BeginThread(bool HoldInput = false);
    // Asks the meter thread to stop; its loop ends at the next message.
    void StopThread();
    // After StopThread: takes the meter thread out of any modal loop it is in (a drag, a
    // popup menu) and waits at most Milliseconds (INFINITE for no bound) for it to end, still
    // serving what other threads send to the caller's windows. Answers whether it ended. The
    // destructor waits the same way without a bound: an owner that must never hang waits with
    // a bound first, and keeps an object whose thread did not end.
    bool WaitFor(DWORD Milliseconds);
    // Sets the events after StartThread: Attach runs under the event lock, so the meter thread
    // sees all of them or none. Then the window takes input, and a close request that came
    // before OnCloseRequest was set goes to it.
    void AttachEvents(const std::function<void(TOSDImagesPro&)>& Attach);
    // Clears every event and the popup menu under the event lock: nothing the meter thread
    // runs after this reaches the owner. A handler running at that moment runs to its end.
    void DetachEvents();

    // Pictures and painting.
    void LoadImage(const std::wstring& Path, TPictureSlot& Slot);
    void LoadAudioMeterImages(const std::wstring& APath);
    // Puts a skin read whole elsewhere (with its options) in place: pictures and options
    // together, under the picture lock, so that a paint sees the old skin or the new one.
    void TakeAudioMeterSkin(TMeterSkin Skin);
    void Repaint();
    // The audio meter's picture as a paint composes it before pushing it to
    // the window (premultiplied); none without a background.
    std::unique_ptr<Gdiplus::Bitmap> ComposeAudioMeterPicture();
    // The same for the image style, scaled by the stretch; none when the event
    // kind has no base picture or the picture would be out of bounds.
    std::unique_ptr<Gdiplus::Bitmap> ComposeImageOSDPicture();

    // The image style's pictures. Nothing in this program loads them: a caller
    // hands them in, and the object owns them from then on.
    enum class TImagePicture {
        Background, BackgroundMute, MeterLeft, MeterRight, Meter, MeterMute, MuteEffect, DigitalMeter,
        Glass, Gloss, Eject, USB, Bright, Battery, Notification,
    };
    enum class TImagePictureList { Meters, MetersMute, MeterEffects, Animation };
    void SetImagePicture(TImagePicture Which, TPictureSlot Picture);
    void SetImagePictures(TImagePictureList Which, std::vector<TPictureSlot> Pictures);
    void SetMetersEffect(std::vector<std::vector<TPictureSlot>> Frames);  // frame lists by meter effect
    // The layer pictures; like the options, changed between paints.
    TOSDLaers& Layers() { return FLayers; }
    // The skin's active areas as whole-pixel rectangles.
    RECT ActiveAreaMute() const;
    RECT ActiveAreaVolume() const;
    // The same for the level bar and the slider styles (none for a size out of range).
    std::unique_ptr<Gdiplus::Bitmap> ComposeProgressPicture();
    std::unique_ptr<Gdiplus::Bitmap> ComposeTrackbarPicture();

    // Showing and hiding.
    void ShowAudioMeter();
    // The same, run by the meter thread, for a caller whose thread has not drawn anything yet:
    // under Wine a thread's first use of the display costs about 20 ms, which the meter thread
    // has paid making its window. Returns once shown; a meter thread that does not answer
    // within 5 s leaves the show to the caller.
    void ShowAudioMeterOnMeterThread();
    void Hide();

    // Size of the window from the skin and the stretch.
    int Height() const;
    int Width() const;

    HWND WinHandle() const { return FWinHandle.load(); }
    // The window is in the system's move loop: a drag by the mouse is under way.
    bool InMoveLoop() const { return FInMoveLoop.load(); }
    // The next show places the window anew, also while it is visible.
    void SetUpdateWindowPosition(bool Value) { FUpdateWindowPosition.store(Value); }
    // The skin options in place. A reference stays good until the next LoadOsdOptions.
    TOSDImagesOptions& OsdOptions() { return *FOsdOptions; }
    // Reads a skin description (as LoadParamsFromXMLPro does) into fresh options and puts them
    // in place under the picture lock, so that a paint on the meter thread never sees options
    // half reset or half read. A failed read leaves the options in place as they were.
    bool LoadOsdOptions(const std::wstring& FileName, bool& Loaded, std::uint8_t Mode);
    TOSDImagesOptionsEx& OsdOptionsEx() { return *FOsdOptionsEx; }

    // Properties.
    int GetTransparent() const { return FTransparent.load(); }
    // The alpha given is kept too: a show of the meter puts it back (see ShowAudioMeter).
    void SetTransparent(int Value)
    {
        FGivenTransparent.store(Value);
        FTransparent.store(Value);
    }
    int GetTransparentMax() const { return FTransparentMax.load(); }
    void SetTransparentMax(int Value) { FTransparentMax.store(Value); }
    int GetShowSteps() const { return FShowSteps.load(); }
    void SetShowSteps(int Value) { FShowSteps.store(Value); }
    int GetFadeSteps() const { return FFadeSteps.load(); }
    void SetFadeSteps(int Value) { FFadeSteps.store(Value); }
    int GetTimerInterval() const { return FTimerInterval.load(); }
    void SetTimerInterval(int Value) { FTimerInterval.store(Value); }
    int GetMonitor() const { return FMonitor.load(); }
    void SetMonitor(int Value) { FMonitor.store(Value); }
    TOSDLocation GetLocation() const { return FLocation.load(); }
    void SetLocation(TOSDLocation Value) { FLocation.store(Value); }
    TPointEx GetExactLocation() const;
    void SetExactLocation(const TPointEx& Value);
    void SetPosition(const TOSDSettings& Value);
    bool GetScreenSnap() const { return FScreenSnap.load(); }
    void SetScreenSnap(bool Value) { FScreenSnap.store(Value); }
    int GetSnapBuffer() const { return FSnapBuffer.load(); }
    void SetSnapBuffer(int Value) { FSnapBuffer.store(Value); }
    bool GetMovable() const { return FMovable.load(); }
    void SetMovable(bool Value) { FMovable.store(Value); }
    bool GetStayOnTop() const { return FStayOnTop.load(); }
    void SetStayOnTop(bool Value);
    bool GetNoActivate() const { return FNoActivate.load(); }
    void SetNoActivate(bool Value);
    TOSDStyle GetOsdStyle() const { return FOsdStyle.load(); }
    void SetOsdStyle(TOSDStyle Value) { FOsdStyle.store(Value); }
    TOSDType GetOsdType() const { return FOsdType.load(); }
    void SetOsdType(TOSDType Value) { FOsdType.store(Value); }
    // "AudioMete" (without "r") and "Formated" are the design's own spellings, kept on purpose.
    std::uint8_t GetAudioMeteLeftPercent() const { return FAudioMeterPercent.load(); }
    void SetAudioMeteLeftPercent(std::uint8_t Value) { FAudioMeterPercent.store(Value); }
    std::uint8_t GetAudioMeteRightPercent() const { return FAudioMeteRightPercent.load(); }
    void SetAudioMeteRightPercent(std::uint8_t Value) { FAudioMeteRightPercent.store(Value); }
    TOSDMeterStyle GetMeterStyle() const { return FMeterStyle.load(); }
    void SetMeterStyle(TOSDMeterStyle Value) { FMeterStyle.store(Value); }
    TOSDOrientation GetPeakMeterOrientation() const { return FPeakMeterOrientation.load(); }
    void SetPeakMeterOrientation(TOSDOrientation Value) { FPeakMeterOrientation.store(Value); }
    std::uint32_t GetColorizationColor() const { return FColorizationColor.load(); }
    void SetColorizationColor(std::uint32_t Value) { FColorizationColor.store(Value); }
    HCURSOR GetCursor() const { return FCursor.load(); }
    void SetCursor(HCURSOR Value) { FCursor.store(Value); }
    double GetProgressWidth() const { return FProgressWidth.load(); }
    void SetProgressWidth(double Value) { FProgressWidth.store(Value); }
    double GetProgressHeight() const { return FProgressHeight.load(); }
    void SetProgressHeight(double Value) { FProgressHeight.store(Value); }
    bool GetIsPreviewMode() const { return FIsPreviewMode.load(); }
    void SetIsPreviewMode(bool Value) { FIsPreviewMode.store(Value); }
    std::wstring GetText() const { return ReadLocked(FText); }
    void SetText(const std::wstring& Value) { WriteLocked(FText, Value); }

    // Values of the image style (the levels and the contour are with the bar styles' below).
    bool GetVolumeMute() const { return FVolumeMute.load(); }
    void SetVolumeMute(bool Value) { FVolumeMute.store(Value); }
    TOSDOrientation GetDigitalMeterOrientation() const { return FDigitalMeterOrientation.load(); }
    void SetDigitalMeterOrientation(TOSDOrientation Value) { FDigitalMeterOrientation.store(Value); }
    TOSDActiveAreaType GetActiveAreaClickType() const { return FActiveAreaClickType.load(); }
    void SetActiveAreaClickType(TOSDActiveAreaType Value) { FActiveAreaClickType.store(Value); }
    std::wstring GetDeviceDriveLetter() const { return ReadLocked(FDeviceDriveLetter); }
    void SetDeviceDriveLetter(const std::wstring& Value) { WriteLocked(FDeviceDriveLetter, Value); }
    std::wstring GetDeviceFriendlyName() const { return ReadLocked(FDeviceFriendlyName); }
    void SetDeviceFriendlyName(const std::wstring& Value) { WriteLocked(FDeviceFriendlyName, Value); }
    std::wstring GetTextEx() const { return ReadLocked(FTextEx); }
    void SetTextEx(const std::wstring& Value) { WriteLocked(FTextEx, Value); }
    // Held for the owner, whose context-menu handler shows it; the object does not use it.
    TPopupMenu* GetPopupMenu() const { return FPopupMenu.load(); }
    void SetPopupMenu(TPopupMenu* Value) { FPopupMenu.store(Value); }

    // Levels and look of the level bar and slider styles; colours are ARGB.
    std::uint8_t GetVolumePercent() const { return FVolumePercent.load(); }
    void SetVolumePercent(std::uint8_t Value) { FVolumePercent.store(Value); }
    std::uint8_t GetBrightPercent() const { return FBrightPercent.load(); }
    void SetBrightPercent(std::uint8_t Value) { FBrightPercent.store(Value); }
    std::uint8_t GetBatteryLifePercent() const { return FBatteryLifePercent.load(); }
    void SetBatteryLifePercent(std::uint8_t Value) { FBatteryLifePercent.store(Value); }
    std::uint32_t GetBackColor() const { return FBackColor.load(); }
    void SetBackColor(std::uint32_t Value) { FBackColor.store(Value); }
    std::uint32_t GetBackColorTo() const { return FBackColorTo.load(); }
    void SetBackColorTo(std::uint32_t Value) { FBackColorTo.store(Value); }
    std::uint32_t GetBackgroundColor() const { return FBackgroundColor.load(); }
    void SetBackgroundColor(std::uint32_t Value) { FBackgroundColor.store(Value); }
    bool GetShowBack() const { return FShowBack.load(); }
    void SetShowBack(bool Value) { FShowBack.store(Value); }
    std::uint8_t GetStepWidth() const { return FStepWidth.load(); }
    void SetStepWidth(std::uint8_t Value) { FStepWidth.store(Value); }
    std::uint8_t GetSpaceWidth() const { return FSpaceWidth.load(); }
    void SetSpaceWidth(std::uint8_t Value) { FSpaceWidth.store(Value); }
    bool GetShowFullBlocks() const { return FShowFullBlocks.load(); }
    void SetShowFullBlocks(bool Value) { FShowFullBlocks.store(Value); }
    std::uint32_t GetBlocksBackgroundColor() const { return FBlocksBackgroundColor.load(); }
    void SetBlocksBackgroundColor(std::uint32_t Value) { FBlocksBackgroundColor.store(Value); }
    std::uint8_t GetBorderWidth() const { return FBorderWidth.load(); }
    void SetBorderWidth(std::uint8_t Value) { FBorderWidth.store(Value); }
    bool GetShowBorder() const { return FShowBorder.load(); }
    void SetShowBorder(bool Value) { FShowBorder.store(Value); }
    std::uint32_t GetBorderColor() const { return FBorderColor.load(); }
    void SetBorderColor(std::uint32_t Value) { FBorderColor.store(Value); }
    bool GetShowFormatedText() const { return FShowFormatedText.load(); }
    void SetShowFormatedText(bool Value) { FShowFormatedText.store(Value); }
    bool GetShowText() const { return FShowText.load(); }
    void SetShowText(bool Value) { FShowText.store(Value); }
    std::wstring GetFontName() const { return ReadLocked(FFontName); }
    void SetFontName(const std::wstring& Value) { WriteLocked(FFontName, Value); }
    int GetFontSize() const { return FFontSize.load(); }
    void SetFontSize(int Value) { FFontSize.store(Value); }
    bool GetFontBold() const { return FFontBold.load(); }
    void SetFontBold(bool Value) { FFontBold.store(Value); }
    bool GetFontItalic() const { return FFontItalic.load(); }
    void SetFontItalic(bool Value) { FFontItalic.store(Value); }
    std::uint32_t GetTextColor() const { return FTextColor.load(); }
    void SetTextColor(std::uint32_t Value) { FTextColor.store(Value); }
    std::uint32_t GetContourColor() const { return FContourColor.load(); }
    void SetContourColor(std::uint32_t Value) { FContourColor.store(Value); }
    int GetContourSize() const { return FContourSize.load(); }
    void SetContourSize(int Value) { FContourSize.store(Value); }
    POINT GetTextPosition() const { return FTextPosition.load(); }
    void SetTextPosition(POINT Value) { FTextPosition.store(Value); }

    // Events; set them before StartThread or through AttachEvents. They run on the meter thread.
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseEvent OnMouseDblClick;
    TContextPopupEvent OnContextPopup;
    TFormMove OnMove;
    TNotifyEvent OnMoveEnd;  // a move of the window by the mouse has ended
    TNotifyEvent OnTimer;
    TOSDEvent OnAfterOsdShow;
    TOSDEvent OnAfterOsdHide;
    TOSDError OnOsdError;
    TNotifyEvent OnCloseRequest;   // the window was asked to close; it stays
    TNotifyEvent OnMouseClick;     // held only; nothing fires it
    TOSDKeyPressEvent OnPressKey;  // held only
    TOSDKeyDownEvent OnKeyDown;    // held only
    TOSDKeyDownEvent OnKeyUp;      // held only

    // Public fields written by others.
    std::atomic<bool> FExcludeTaskbar{false};          // place within the work area
    std::atomic<bool> FUpdateWindowPosition{false};    // place even while visible

private:
    static DWORD WINAPI ThreadEntry(LPVOID Parameter);
    friend class BaseWindow<TOSDImagesPro>;
    static const wchar_t* WindowProcName() { return L"OSDWindowProc"; }
    void OnHandlerFailure();  // a failed handler ends the meter thread
    void Execute();
    HWND CreateOSDWindow();
    void RunMessageLoop();
    LRESULT HandleMessage(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
    std::wstring WindowClassName() const;

    // Placement.
    void UpdatePosition();
    void SnapToScreenEdges(WINDOWPOS& Pos);
    void SetStretchPercent(int Value);
    void RememberSizePictures();
    void TakeAudioMeterPictures(TSkinPictures& Pictures);  // with FPictureLock held
    SIZE SizePictureSize() const;

    // Painting.
    void PaintOSD();
    void PaintAudioMeter();
    void PaintImageOSD();
    TImageDisplayState ImageDisplayState();  // with FPictureLock held
    void PaintProgressOSD();
    void PaintTrackbarOSD();
    TBarLook BarLook() const;
    void ClearOSDWindow();
    Gdiplus::ImageAttributes* GetImageAttributes();  // with FPictureLock held
    TPeakMeterDrawState PeakMeterDrawState();        // with FPictureLock held
    bool ComposeLevelFrame(TLayeredSurface& Surface, BYTE Alpha, const TScreenTraits& Screen);  // with FPictureLock held

    // The display cycle's timer step, and the timer itself: it runs only while a
    // tick has work (or OnTimer listens). What the main thread changes in the
    // cycle, it announces with CycleChanged; the meter thread then looks again.
    void TimerTick();
    TShowCycleState ReadCycleState(HWND Window);
    void UpdateTimer();
    void CycleChanged();
    // Wakes the loop to see a stop request: no timer may be running to do it.
    void WakeLoop();

    // Handlers. Each takes its event under FEventLock and calls it outside.
    template <class TEvent>
    TEvent EventOf(const TEvent& Event) const
    {
        std::lock_guard lock(FEventLock);
        return Event;
    }
    void DoMove(int X, int Y);
    void DoMoveEnd();
    void DoTimer();
    void DoMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void DoMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void DoMouseDblClick(TMouseButton Button, TShiftState Shift, int X, int Y);
    void DoContextPopup(POINT MousePos, bool& Handled);
    void DoOsdError(const std::wstring& AError);
    void DoAfterOsdShow();
    void DoAfterOsdHide();
    void DoCloseRequest();
    void ClearImages();
    void ClearTrayImages();

    // Texts are held under FPictureLock, like the pictures.
    std::wstring ReadLocked(const std::wstring& Field) const
    {
        std::lock_guard lock(FPictureLock);
        return Field;
    }
    void WriteLocked(std::wstring& Field, const std::wstring& Value)
    {
        std::lock_guard lock(FPictureLock);
        Field = Value;
    }

    TGdiplusSession FGdiplus;  // first in, last out: every picture below needs it
    mutable std::mutex FEventLock;  // the events, read on the meter thread, cleared by DetachEvents

    // Thread, window and fade state.
    std::atomic<bool> FClose{false};
    std::atomic<int> FWaitClose{0};
    std::atomic<int> FWaitCloseEx{0};
    std::atomic<int> FTransparent{0};
    std::atomic<int> FGivenTransparent{0};  // the alpha last given with SetTransparent
    // Held by a tick from its read of the display cycle to its write-back, and by a show while
    // it sets its mode and alpha, so that no tick goes on with a fade over what the show set.
    std::mutex FCycleLock;
    std::atomic<bool> FDestroy{false};
    TPaintGuard FPainting;
    std::atomic<int> FAnimationIndex{0};
    std::atomic<int> FTimerCount{0};
    std::atomic<HWND> FWinHandle{nullptr};
    std::atomic<bool> FTerminated{false};
    bool FStarted = false;
    std::atomic<bool> FHoldInput{false};  // the window is made disabled
    bool FCloseWaiting = false;  // under FEventLock: a close request came before OnCloseRequest
    bool FTimerRunning = false;  // the meter thread's own
    TWindowClass FWindowClass;  // registered on the meter thread
    KernelHandle FThread;
    KernelHandle FWindowReady;

    // Pictures; written on the main thread, read by every paint, all under FPictureLock.
    mutable std::mutex FPictureLock;
    TPictureSlot FBackground, FMeterLeft, FMeterRight, FMeter, FMuteEffect, FMeterMute, FDigitalMeter;
    TPictureSlot FGlass, FGloss, FEject, FBackgroundMute, FUSB, FBright, FBattery, FNotification;
    std::vector<TPictureSlot> FMeterEffects, FMeters, FMetersMute, FAnimation;
    std::vector<std::vector<TPictureSlot>> FMetersEffect;
    TOSDLaers FLayers;
    TPictureSlot FTrayBack, FTrayBackMute, FTrayMeter, FTrayMeterMute;  // nothing fills the tray pictures
    TPictureSlot FTrayDigits, FTrayDigitsMute, FTrayDigits100, FTrayDigitsMute100;
    std::wstring FText, FDeviceDriveLetter, FDeviceFriendlyName, FTextEx;
    std::unique_ptr<Gdiplus::ImageAttributes> FImageAttributes;
    TColorMatrixValues FColorMatrix{};
    TMeterFrames FMeterFrames;
    TLayeredSurface FPushSurface;  // the running painter's alone

    // Sizes of the size pictures, kept apart so the snap on the meter thread
    // never touches a picture that the main thread may be replacing.
    std::atomic<int> FBackgroundWidth{0}, FBackgroundHeight{0};
    std::atomic<int> FEjectWidth{-1}, FEjectHeight{-1};
    std::atomic<int> FUSBWidth{-1}, FUSBHeight{-1};

    // Values shown, placement and input.
    std::atomic<int> FMonitor{-1};
    mutable std::mutex FLocationLock;
    TPointEx FExactLocation{};
    std::atomic<HCURSOR> FCursor{nullptr};
    std::atomic<int> FFadeSteps{0};
    std::atomic<int> FTimerInterval{25};
    std::atomic<TOSDStyle> FOsdStyle{osImage};
    std::atomic<TOSDType> FOsdType{otVolume};
    std::atomic<std::uint8_t> FAudioMeterPercent{0};
    std::atomic<std::uint8_t> FAudioMeteRightPercent{0};
    std::atomic<TOSDMeterStyle> FMeterStyle{omsMono};
    std::atomic<bool> FMovable{false};
    std::atomic<bool> FInMoveLoop{false};
    std::atomic<bool> FNoActivate{false};
    std::atomic<bool> FStayOnTop{true};
    std::atomic<double> FProgressWidth{700.0};
    std::atomic<double> FProgressHeight{200.0};
    std::atomic<TPopupMenu*> FPopupMenu{nullptr};

    // The level bar and slider styles (FFontName under FPictureLock, like FText).
    std::atomic<std::uint8_t> FVolumePercent{0}, FBrightPercent{0}, FBatteryLifePercent{0};
    std::atomic<std::uint32_t> FBackColor{0}, FBackColorTo{0}, FBackgroundColor{0}, FBlocksBackgroundColor{0};
    std::atomic<std::uint32_t> FBorderColor{0}, FTextColor{0}, FContourColor{0};
    std::atomic<bool> FShowBack{false}, FShowFullBlocks{false}, FShowBorder{false};
    std::atomic<bool> FShowFormatedText{false}, FShowText{false}, FFontBold{false}, FFontItalic{false};
    std::atomic<std::uint8_t> FStepWidth{0}, FSpaceWidth{0}, FBorderWidth{3};
    std::atomic<int> FFontSize{0}, FContourSize{3};
    std::atomic<POINT> FTextPosition{POINT{0, 0}};
    std::wstring FFontName;

    // The image style's values.
    std::atomic<bool> FVolumeMute{false};
    std::atomic<TOSDOrientation> FDigitalMeterOrientation{ooNone};
    std::atomic<TOSDActiveAreaType> FActiveAreaClickType{aatNone};

    // Skin options, fades and the rest. The options are replaced whole under FPictureLock.
    std::unique_ptr<TOSDImagesOptions> FOsdOptions;
    std::atomic<int> FShowSteps{255};
    std::atomic<int> FTransparentMax{255};
    std::atomic<TOSDOrientation> FPeakMeterOrientation{ooNone};
    std::unique_ptr<TOSDImagesOptionsEx> FOsdOptionsEx;
    std::atomic<int> FStretchPercent{100};
    std::atomic<bool> FScreenSnap{true};
    std::atomic<int> FSnapBuffer{10};
    std::atomic<bool> FIsPreviewMode{false};
    POINT FLastMousePos{};
    std::atomic<std::uint32_t> FColorizationColor{0};
    std::atomic<TOSDLocation> FLocation{olCenter};
};
