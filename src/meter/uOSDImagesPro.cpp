#include "meter/uOSDImagesPro.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "meter/MeterPlacement.h"
#include "meter/ShowCycle.h"
#include "meter/SkinReader.h"
#include "support/uLogger.h"
#include "support/uTools.h"
#include "support/uWinVersions.h"
#include "base/Exception.h"
#include "base/Win32Helpers.h"

namespace {

// The move of a window by the mouse, as if its caption were dragged.
constexpr WPARAM SC_DRAGMOVE = 0xF012;

// Posted to the meter window by an owner waiting for the meter thread to stop: the thread
// leaves the modal loop it may be in (a drag, a popup menu), and then its own loop.
constexpr UINT WM_OSD_STOP = WM_APP + 1;
// A loop left may have run inside another one: the waiting owner asks again at this period.
constexpr DWORD StopRequestPeriodMs = 100;
// Posted to the meter window when what drives the display cycle has changed.
constexpr UINT WM_CYCLE_CHANGED = WM_APP + 2;
// Sent to the meter window: the meter thread shows the meter (ShowAudioMeterOnMeterThread).
constexpr UINT WM_OSD_SHOW = WM_APP + 3;
// How long a show sent to the meter thread is waited for before the caller shows it itself.
constexpr UINT ShowOnMeterThreadMs = 5000;

TShiftState ShiftFromKeys(WPARAM keys)
{
    TShiftState shift = 0;
    if (keys & MK_SHIFT) shift |= ssShift;
    if (keys & MK_CONTROL) shift |= ssCtrl;
    if (keys & MK_LBUTTON) shift |= ssLeft;
    if (keys & MK_RBUTTON) shift |= ssRight;
    if (keys & MK_MBUTTON) shift |= ssMiddle;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    return shift;
}

int SignedLow(LPARAM value) { return static_cast<short>(LOWORD(value)); }
int SignedHigh(LPARAM value) { return static_cast<short>(HIWORD(value)); }
int UnsignedLow(LPARAM value) { return LOWORD(value); }
int UnsignedHigh(LPARAM value) { return HIWORD(value); }

}  // namespace

// ---------------------------------------------------------------- construction

TOSDImagesPro::TOSDImagesPro()
    : FOsdOptions(std::make_unique<TOSDImagesOptions>()),
      FOsdOptionsEx(std::make_unique<TOSDImagesOptionsEx>())
{
    FWindowReady.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!FWindowReady) throw Exception(L"Cannot create the meter's start event");
    FThread.reset(CreateThread(nullptr, 0, ThreadEntry, this, CREATE_SUSPENDED, nullptr));
    if (!FThread) throw Exception(L"Cannot create the meter thread: " + SystemErrorText(GetLastError()));
    SetThreadPriority(FThread.get(), THREAD_PRIORITY_ABOVE_NORMAL);
}

TOSDImagesPro::~TOSDImagesPro()
{
    FTerminated.store(true);
    if (!FStarted) {
        FStarted = true;
        ResumeThread(FThread.get());
    }
    WaitFor(INFINITE);
    ClearImages();
    ClearTrayImages();
}

void TOSDImagesPro::BeginThread(bool HoldInput)
{
    if (FStarted) return;
    FStarted = true;
    FHoldInput.store(HoldInput);
    ResumeThread(FThread.get());
}

void TOSDImagesPro::StartThread(bool HoldInput)
{
    BeginThread(HoldInput);
    const HANDLE waits[] = {FWindowReady.get(), FThread.get()};
    WaitServingSentMessages(2, waits);
}

void TOSDImagesPro::StopThread()
{
    FDestroy.store(true);
    if (FStarted) FTerminated.store(true);
    WakeLoop();
}

void TOSDImagesPro::WakeLoop()
{
    if (const HWND window = WinHandle()) PostMessageW(window, WM_NULL, 0, 0);
}

bool TOSDImagesPro::WaitFor(DWORD Milliseconds)
{
    const HANDLE thread = FThread.get();
    const ULONGLONG start = TickCount64();
    for (;;) {
        if (const HWND window = WinHandle()) PostMessageW(window, WM_OSD_STOP, 0, 0);
        DWORD period = StopRequestPeriodMs;
        if (Milliseconds != INFINITE) {
            const ULONGLONG spent = TickCount64() - start;
            if (spent >= Milliseconds) return WaitServingSentMessages(1, &thread, 0);
            period = static_cast<DWORD>(std::min<ULONGLONG>(period, Milliseconds - spent));
        }
        if (WaitServingSentMessages(1, &thread, period)) return true;
    }
}

std::wstring TOSDImagesPro::WindowClassName() const
{
    return std::wstring(OSDWindowClassPrefix) + OSDWindowClassSuffix;
}

// ---------------------------------------------------------------- meter thread

DWORD WINAPI TOSDImagesPro::ThreadEntry(LPVOID Parameter)
{
    static_cast<TOSDImagesPro*>(Parameter)->Execute();
    return 0;
}

void TOSDImagesPro::Execute()
{
    HWND window = nullptr;
    try {
        // The arrow is loaded here, not by the owner: its first load starts the display for the
        // process (tens of milliseconds under Wine), which the owner need not wait for.
        HCURSOR none = nullptr;
        FCursor.compare_exchange_strong(none, LoadCursorW(nullptr, IDC_ARROW));
        window = CreateOSDWindow();
        FWinHandle.store(window);
        SetEvent(FWindowReady.get());
        if (!window) return;
        UpdateTimer();
        RunMessageLoop();
    } catch (const std::exception& e) {
        Logger().Error(L"Error TOSDImagesPro.Execute: " + ExceptionMessage(e));
    } catch (...) {
        Logger().Error(L"Error TOSDImagesPro.Execute: unknown failure");
    }
    SetEvent(FWindowReady.get());
    if (window) {
        DetachWindow();
        FWinHandle.store(nullptr);
        DestroyWindow(window);
    }
}

void TOSDImagesPro::RunMessageLoop()
{
    MSG msg{};
    // A stop asked for before the window existed had no window to wake.
    while (!FTerminated.load() && !FDestroy.load()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || FTerminated.load() || FDestroy.load()) break;
        if (got > 0) {  // an error answer has no message to dispatch
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        SwitchToThread();
    }
}

HWND TOSDImagesPro::CreateOSDWindow()
{
    const std::wstring className = WindowClassName();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    FWindowClass = TWindowClass(className, WindowProc, false, CS_VREDRAW | CS_HREDRAW,
                                reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_ACTIVECAPTION + 1)));
    if (!FWindowClass.Registered()) {
        DoOsdError(L"Can't register OSD window " + SystemErrorText(GetLastError()));
        return nullptr;
    }
    return CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, className.c_str(), OSDWindowCaption,
                           WS_POPUP | (FHoldInput.load() ? WS_DISABLED : 0), 0, 0, 0, 0, GetDesktopWindow(), nullptr,
                           instance, this);
}

// Nothing may leave the window procedure: a failure is logged and ends the meter thread.
void TOSDImagesPro::OnHandlerFailure()
{
    FDestroy.store(true);
    PostQuitMessage(0);
}

LRESULT TOSDImagesPro::HandleMessage(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    switch (Msg) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_CLOSE: DoCloseRequest(); return 0;  // DefWindowProc would destroy the window
    case WM_MOVE: DoMove(SignedLow(LParam), SignedHigh(LParam)); break;
    case WM_ENTERSIZEMOVE: FInMoveLoop.store(true); break;
    case WM_EXITSIZEMOVE:
        FInMoveLoop.store(false);
        DoMoveEnd();
        break;
    case WM_SETCURSOR:
        ::SetCursor(FCursor.load());
        if (SignedLow(LParam) == HTERROR) return TRUE;  // a press while the input is held: no beep
        break;
    case WM_WINDOWPOSCHANGING: SnapToScreenEdges(*reinterpret_cast<WINDOWPOS*>(LParam)); break;
    case WM_CONTEXTMENU: {
        bool handled = false;
        DoContextPopup(POINT{UnsignedLow(LParam), UnsignedHigh(LParam)}, handled);
        if (handled) return 1;
        break;
    }
    case WM_TIMER:
        TimerTick();
        UpdateTimer();
        return 0;
    case WM_CYCLE_CHANGED: UpdateTimer(); return 0;
    case WM_OSD_SHOW: ShowAudioMeter(); return 0;
    case WM_WINDOWPOSCHANGED:
        // Shown or hidden: the animation and the fade-out run only while visible.
        if (reinterpret_cast<const WINDOWPOS*>(LParam)->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) CycleChanged();
        break;
    case WM_OSD_STOP:
        // A tracked menu ends with EndMenu, the system's drag when the window loses the
        // capture (WM_CANCELMODE) or, under Wine, only when its loop takes WM_QUIT, which ends
        // this thread's own loop as well.
        if (FDestroy.load() || FTerminated.load()) {
            EndMenu();
            SendMessageW(Window, WM_CANCELMODE, 0, 0);
            PostQuitMessage(0);
        }
        return 0;
    case WM_LBUTTONDOWN: DoMouseDown(mbLeft, ShiftFromKeys(WParam), UnsignedLow(LParam), UnsignedHigh(LParam)); break;
    case WM_RBUTTONDOWN: DoMouseDown(mbRight, ShiftFromKeys(WParam), UnsignedLow(LParam), UnsignedHigh(LParam)); break;
    case WM_MBUTTONDOWN: DoMouseDown(mbMiddle, ShiftFromKeys(WParam), UnsignedLow(LParam), UnsignedHigh(LParam)); break;
    case WM_LBUTTONUP: DoMouseUp(mbLeft, ShiftFromKeys(WParam), UnsignedLow(LParam), UnsignedHigh(LParam)); break;
    case WM_RBUTTONUP: DoMouseUp(mbRight, ShiftFromKeys(WParam), UnsignedLow(LParam), UnsignedHigh(LParam)); break;
    case WM_MBUTTONUP: DoMouseUp(mbMiddle, ShiftFromKeys(WParam), UnsignedLow(LParam), UnsignedHigh(LParam)); break;
    case WM_LBUTTONDBLCLK:
        DoMouseDblClick(mbLeft, ShiftFromKeys(WParam), UnsignedLow(LParam), UnsignedHigh(LParam));
        break;
    default: break;
    }
    return DefWindowProcW(Window, Msg, WParam, LParam);
}

// ---------------------------------------------------------------- handlers

void TOSDImagesPro::AttachEvents(const std::function<void(TOSDImagesPro&)>& Attach)
{
    bool closeWaiting = false;
    {
        std::lock_guard lock(FEventLock);
        Attach(*this);
        if (OnCloseRequest) closeWaiting = std::exchange(FCloseWaiting, false);
    }
    if (const HWND window = WinHandle()) {
        EnableWindow(window, TRUE);
        // The request that waited goes to the new handler on the meter thread, as any other.
        if (closeWaiting) PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

void TOSDImagesPro::DetachEvents()
{
    std::lock_guard lock(FEventLock);
    OnMouseDown = nullptr;
    OnMouseUp = nullptr;
    OnMouseDblClick = nullptr;
    OnContextPopup = nullptr;
    OnMove = nullptr;
    OnMoveEnd = nullptr;
    OnTimer = nullptr;
    OnAfterOsdShow = nullptr;
    OnAfterOsdHide = nullptr;
    OnOsdError = nullptr;
    OnCloseRequest = nullptr;
    OnMouseClick = nullptr;
    OnPressKey = nullptr;
    OnKeyDown = nullptr;
    OnKeyUp = nullptr;
    FPopupMenu.store(nullptr);
}

void TOSDImagesPro::DoMove(int X, int Y)
{
    if (!FMovable.load() || !IsWindowVisible(WinHandle())) return;
    if (const TFormMove handler = EventOf(OnMove)) handler(X, Y);
}

void TOSDImagesPro::DoMoveEnd()
{
    if (const TNotifyEvent handler = EventOf(OnMoveEnd)) handler(*this);
}

void TOSDImagesPro::DoTimer()
{
    if (const TNotifyEvent handler = EventOf(OnTimer)) handler(*this);
}

void TOSDImagesPro::DoMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    FLastMousePos = POINT{X, Y};
    if (Button == mbRight && FOsdType.load() == otNotification)
        Hide();
    else if (const TMouseEvent handler = EventOf(OnMouseDown))
        handler(*this, Button, Shift, X, Y);
    // Only the left button drags: a move loop entered without it follows the mouse until a
    // click, and a right press would run the popup menu inside that loop.
    if (Button == mbLeft && FMovable.load()) {
        ReleaseCapture();
        SendMessageW(WinHandle(), WM_SYSCOMMAND, SC_DRAGMOVE, 0);
    }
}

void TOSDImagesPro::DoMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (const TMouseEvent handler = EventOf(OnMouseUp)) handler(*this, Button, Shift, X, Y);
}

void TOSDImagesPro::DoMouseDblClick(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (const TMouseEvent handler = EventOf(OnMouseDblClick)) handler(*this, Button, Shift, X, Y);
}

void TOSDImagesPro::DoContextPopup(POINT MousePos, bool& Handled)
{
    if (const TContextPopupEvent handler = EventOf(OnContextPopup)) handler(*this, MousePos, Handled);
}

void TOSDImagesPro::DoOsdError(const std::wstring& AError)
{
    if (const TOSDError handler = EventOf(OnOsdError)) handler(*this, AError);
}

void TOSDImagesPro::DoCloseRequest()
{
    if (FDestroy.load() || FTerminated.load()) return;  // the thread is stopping: its window goes anyway
    TNotifyEvent handler;
    {
        std::lock_guard lock(FEventLock);
        handler = OnCloseRequest;
        if (!handler) FCloseWaiting = true;
    }
    if (handler) handler(*this);
}

void TOSDImagesPro::DoAfterOsdShow()
{
    if (const TOSDEvent handler = EventOf(OnAfterOsdShow)) handler(*this, FOsdType.load(), FOsdStyle.load());
}

void TOSDImagesPro::DoAfterOsdHide()
{
    if (const TOSDEvent handler = EventOf(OnAfterOsdHide)) handler(*this, FOsdType.load(), FOsdStyle.load());
}

// ---------------------------------------------------------------- window setters

void TOSDImagesPro::Hide()
{
    FIsPreviewMode.store(false);
    const HWND window = WinHandle();
    if (window && IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
}

void TOSDImagesPro::SetNoActivate(bool Value)
{
    FNoActivate.store(Value);
    const HWND window = WinHandle();
    if (!window) return;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SetWindowLongPtrW(window, GWL_EXSTYLE, Value ? (style | WS_EX_TRANSPARENT) : (style & ~WS_EX_TRANSPARENT));
}

void TOSDImagesPro::SetStayOnTop(bool Value)
{
    FStayOnTop.store(Value);
    SetWindowPos(WinHandle(), Value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void TOSDImagesPro::ClearImages()
{
    std::lock_guard lock(FPictureLock);
    for (TPictureSlot* slot : {&FBackground, &FMeterLeft, &FMeterRight, &FMeter}) slot->reset();
    FMeterEffects.clear();
    for (TPictureSlot* slot : {&FMuteEffect, &FMeterMute, &FDigitalMeter, &FGlass, &FGloss, &FEject,
                               &FBackgroundMute, &FUSB, &FBright, &FBattery, &FNotification})
        slot->reset();
    FMetersEffect.clear();
    FLayers.Clear();
    RememberSizePictures();
}

void TOSDImagesPro::ClearTrayImages()
{
    std::lock_guard lock(FPictureLock);
    for (TPictureSlot* slot : {&FTrayBack, &FTrayBackMute, &FTrayMeter, &FTrayMeterMute, &FTrayDigits,
                               &FTrayDigitsMute, &FTrayDigits100, &FTrayDigitsMute100})
        slot->reset();
}

// ---------------------------------------------------------------- placement

TPointEx TOSDImagesPro::GetExactLocation() const
{
    std::lock_guard lock(FLocationLock);
    return FExactLocation;
}

void TOSDImagesPro::SetExactLocation(const TPointEx& Value)
{
    std::lock_guard lock(FLocationLock);
    FExactLocation.SetX(Value.FX);
    FExactLocation.SetY(Value.FY);
}

void TOSDImagesPro::SetPosition(const TOSDSettings& Value)
{
    SetLocation(Value.Location());
    SetStretchPercent(Value.StretchPercent());
    FExcludeTaskbar.store(Value.ExcludeTaskbar());
    if (Value.Location() == olExact) SetExactLocation(Value.Coordinates());
}

void TOSDImagesPro::SetStretchPercent(int Value)
{
    if (Value == FStretchPercent.load()) return;
    FStretchPercent.store(Value);
    FUpdateWindowPosition.store(true);
    try {
        UpdatePosition();
    } catch (...) {
        FUpdateWindowPosition.store(false);
        throw;
    }
    FUpdateWindowPosition.store(false);
    Repaint();
}

// Called with FPictureLock held, whenever a size picture changes.
void TOSDImagesPro::RememberSizePictures()
{
    auto remember = [](const TPictureSlot& slot, std::atomic<int>& width, std::atomic<int>& height, int none) {
        width.store(slot ? static_cast<int>(slot->Width) : none);
        height.store(slot ? static_cast<int>(slot->Height) : none);
    };
    remember(FBackground, FBackgroundWidth, FBackgroundHeight, 0);
    remember(FEject, FEjectWidth, FEjectHeight, -1);
    remember(FUSB, FUSBWidth, FUSBHeight, -1);
}

// The size picture by display kind: the eject or drive picture when it is
// loaded, else the background; a drive picture holds two frames side by side.
SIZE TOSDImagesPro::SizePictureSize() const
{
    const TOSDType type = FOsdType.load();
    if (type == otCDEject && FEjectWidth.load() >= 0) return SIZE{FEjectWidth.load(), FEjectHeight.load()};
    const bool drive = type == otUSBIn || type == otUSBOut || type == otNETDriveIn || type == otNETDriveOut;
    if (drive && FUSBWidth.load() >= 0) return SIZE{FUSBWidth.load() / 2, FUSBHeight.load()};
    return SIZE{FBackgroundWidth.load(), FBackgroundHeight.load()};
}

int TOSDImagesPro::Height() const
{
    const TOSDStyle style = FOsdStyle.load();
    if (style == osProgress || style == osTrackbar) return RoundHalfEven(FProgressHeight.load());
    return RoundHalfEven(SizePictureSize().cy / 100.0 * FStretchPercent.load());
}

int TOSDImagesPro::Width() const
{
    const TOSDStyle style = FOsdStyle.load();
    if (style == osProgress || style == osTrackbar) return RoundHalfEven(FProgressWidth.load());
    return RoundHalfEven(SizePictureSize().cx / 100.0 * FStretchPercent.load());
}

void TOSDImagesPro::UpdatePosition()
{
    const HWND window = WinHandle();
    if (!FUpdateWindowPosition.load() && window && IsWindowVisible(window)) return;
    TPlacementRequest request;
    request.Location = FLocation.load();
    request.Monitor = FMonitor.load();
    request.ExcludeTaskbar = FExcludeTaskbar.load();
    request.ExactLocation = GetExactLocation();
    request.Width = Width();
    request.Height = Height();
    const POINT topLeft = ComputeWindowPosition(ReadScreenLayout(), request);
    if (window) MoveWindow(window, topLeft.x, topLeft.y, 0, 0, FALSE);
    FUpdateWindowPosition.store(false);
}

void TOSDImagesPro::SnapToScreenEdges(WINDOWPOS& Pos)
{
    if (!FScreenSnap.load()) return;
    const POINT topLeft{Pos.x, Pos.y};
    const POINT snapped =
        SnapToMonitorEdges(topLeft, SIZE{Width(), Height()}, MonitorAreaNearest(topLeft), FSnapBuffer.load());
    Pos.x = snapped.x;
    Pos.y = snapped.y;
}

// ---------------------------------------------------------------- pictures and painting

void TOSDImagesPro::LoadImage(const std::wstring& Path, TPictureSlot& Slot)
{
    std::lock_guard lock(FPictureLock);
    Slot.reset();
    Slot = LoadPictureFile(Path);
    RememberSizePictures();
}

void TOSDImagesPro::LoadAudioMeterImages(const std::wstring& APath)
{
    // Decoded outside the lock; swapped in under it, so a paint never sees half a skin.
    TSkinPictures loaded = LoadSkinPictures(APath);
    std::lock_guard lock(FPictureLock);
    TakeAudioMeterPictures(loaded);
}

// With FPictureLock held; the previous pictures go with Pictures.
void TOSDImagesPro::TakeAudioMeterPictures(TSkinPictures& Pictures)
{
    FBackground.swap(Pictures.Background);
    FMeterLeft.swap(Pictures.MeterLeft);
    FMeterRight.swap(Pictures.MeterRight);
    FGlass.swap(Pictures.Glass);
    FGloss.swap(Pictures.Gloss);
    RememberSizePictures();
}

void TOSDImagesPro::TakeAudioMeterSkin(TMeterSkin Skin)
{
    {
        std::lock_guard lock(FPictureLock);
        TakeAudioMeterPictures(Skin.Pictures);
        FOsdOptions.swap(Skin.Options);
    }
    // The previous pictures and options go with Skin, outside the lock.
}

bool TOSDImagesPro::LoadOsdOptions(const std::wstring& FileName, bool& Loaded, std::uint8_t Mode)
{
    if (Loaded) return true;
    auto fresh = std::make_unique<TOSDImagesOptions>();
    if (!LoadParamsFromXMLPro(FileName, *fresh, Loaded, Mode)) return false;
    {
        std::lock_guard lock(FPictureLock);
        FOsdOptions.swap(fresh);
    }
    return true;  // the previous options go with `fresh`, outside the lock
}

void TOSDImagesPro::Repaint() { PaintOSD(); }

void TOSDImagesPro::PaintOSD()
{
    FPainting.Run([this] {
        switch (FOsdStyle.load()) {
        case osImage: PaintImageOSD(); break;
        case osAudioMeter: PaintAudioMeter(); break;
        case osProgress: PaintProgressOSD(); break;
        case osTrackbar: PaintTrackbarOSD(); break;
        }
    });
}

TPeakMeterDrawState TOSDImagesPro::PeakMeterDrawState()
{
    const TOSDPeakMeterOptions& peak = FOsdOptions->PeakMeter;
    TPeakMeterDrawState state;
    state.Orientation = FPeakMeterOrientation.load();
    state.Style = FMeterStyle.load();
    state.Max = peak.Max;
    state.LeftPos = peak.LeftPos;
    state.RightPos = peak.RightPos;
    state.LeftInvert = peak.LeftInvert;
    state.RightInvert = peak.RightInvert;
    state.LeftPercent = FAudioMeterPercent.load();
    state.RightPercent = FAudioMeteRightPercent.load();
    if (FOsdOptions->Colorize() && peak.Colorize) state.Attributes = GetImageAttributes();
    return state;
}

// The kept pictures serve the frame when the skin and the levels allow it; else it is composed whole.
bool TOSDImagesPro::ComposeLevelFrame(TLayeredSurface& Surface, BYTE Alpha, const TScreenTraits& Screen)
{
    if (!FBackground) return false;
    const TAudioMeterPictures pictures{FBackground.get(), FMeterLeft.get(), FMeterRight.get(), FGlass.get(),
                                       FGloss.get()};
    const TPeakMeterDrawState state = PeakMeterDrawState();
    const TMeterFrameContext context{state.Attributes ? std::optional(FColorMatrix) : std::nullopt, Alpha, Screen};
    const bool kept = state.LeftPercent <= TMeterFrames::MaxLevel && state.RightPercent <= TMeterFrames::MaxLevel;
    if (kept && FMeterFrames.Prepare(pictures, state, context)) {
        FMeterFrames.Compose(static_cast<std::uint8_t>(state.LeftPercent), static_cast<std::uint8_t>(state.RightPercent),
                             Surface.Pixels(static_cast<int>(FMeterFrames.Width()), static_cast<int>(FMeterFrames.Height())));
        return true;
    }
    const auto composed = ComposeAudioMeter(pictures, state);
    if (!composed) return false;
    Surface.Fill(*composed);
    return true;
}

std::unique_ptr<Gdiplus::Bitmap> TOSDImagesPro::ComposeAudioMeterPicture()
{
    const BYTE alpha = static_cast<BYTE>(FTransparent.load() & 0xFF);
    const TScreenTraits screen = ReadScreenTraits();
    TLayeredSurface surface;
    {
        std::lock_guard lock(FPictureLock);
        if (!ComposeLevelFrame(surface, alpha, screen)) return nullptr;
    }
    return surface.Picture();
}

void TOSDImagesPro::PaintAudioMeter()
{
    const BYTE alpha = static_cast<BYTE>(FTransparent.load() & 0xFF);
    const TScreenTraits screen = ReadScreenTraits();
    {
        std::lock_guard lock(FPictureLock);
        if (!ComposeLevelFrame(FPushSurface, alpha, screen)) return;
    }
    FPushSurface.Push(WinHandle(), alpha, screen.BitsPerPixel);
}

// ---------------------------------------------------------------- level bar and slider styles

TBarLook TOSDImagesPro::BarLook() const
{
    TBarLook look;
    look.ProgressWidth = FProgressWidth.load();
    look.ProgressHeight = FProgressHeight.load();
    look.BackColor = FBackColor.load();
    look.BackColorTo = FBackColorTo.load();
    look.BackgroundColor = FBackgroundColor.load();
    look.ShowBack = FShowBack.load();
    look.StepWidth = FStepWidth.load();
    look.SpaceWidth = FSpaceWidth.load();
    look.ShowFullBlocks = FShowFullBlocks.load();
    look.BlocksBackgroundColor = FBlocksBackgroundColor.load();
    look.BorderWidth = FBorderWidth.load();
    look.ShowBorder = FShowBorder.load();
    look.BorderColor = FBorderColor.load();
    look.ShowFormatedText = FShowFormatedText.load();
    look.ShowText = FShowText.load();
    look.FontSize = FFontSize.load();
    look.FontBold = FFontBold.load();
    look.FontItalic = FFontItalic.load();
    look.TextColor = FTextColor.load();
    look.ContourColor = FContourColor.load();
    look.ContourSize = FContourSize.load();
    look.TextPosition = FTextPosition.load();
    std::lock_guard lock(FPictureLock);
    look.Text = FText;
    look.FontName = FFontName;
    return look;
}

std::unique_ptr<Gdiplus::Bitmap> TOSDImagesPro::ComposeProgressPicture()
{
    std::uint8_t level = 0;
    switch (FOsdType.load()) {
    case otVolume:
    case otBalance: level = FVolumePercent.load(); break;
    case otBrigth: level = FBrightPercent.load(); break;
    case otBattery: level = FBatteryLifePercent.load(); break;
    default: break;
    }
    return ComposeProgress(BarLook(), level);
}

std::unique_ptr<Gdiplus::Bitmap> TOSDImagesPro::ComposeTrackbarPicture()
{
    const std::uint8_t level = FOsdType.load() == otVolume ? FVolumePercent.load() : 0;
    return ComposeTrackbar(BarLook(), level);
}

void TOSDImagesPro::PaintProgressOSD()
{
    const auto composed = ComposeProgressPicture();
    if (composed) PushLayered(WinHandle(), static_cast<BYTE>(FTransparent.load() & 0xFF), *composed);
}

void TOSDImagesPro::PaintTrackbarOSD()
{
    const auto composed = ComposeTrackbarPicture();
    if (composed) PushLayered(WinHandle(), static_cast<BYTE>(FTransparent.load() & 0xFF), *composed);
}

void TOSDImagesPro::ClearOSDWindow()
{
    std::unique_ptr<Gdiplus::Bitmap> cleared;
    {
        std::lock_guard lock(FPictureLock);
        if (!FBackground) return;
        cleared = ComposeClear(FBackground.get());
        FText.clear();
    }
    if (cleared) PushLayered(WinHandle(), 255, *cleared);
}

// Called with FPictureLock held (from a painter).
Gdiplus::ImageAttributes* TOSDImagesPro::GetImageAttributes()
{
    const TOSDType type = FOsdType.load();
    if (!IsWin7OrLater || !FOsdOptions->Colorize() || FOsdOptions->ColorizationColor == 0 ||
        (type != otVolume && type != otBalance))
        return nullptr;
    if (!FImageAttributes) FImageAttributes = std::make_unique<Gdiplus::ImageAttributes>();
    FImageAttributes->ClearColorMatrix();
    FColorMatrix = BuildColorMatrix(FColorizationColor.load());
    Gdiplus::ColorMatrix matrix{};
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column) matrix.m[row][column] = FColorMatrix[row][column];
    FImageAttributes->SetColorMatrix(&matrix);
    return FImageAttributes.get();
}

// ---------------------------------------------------------------- show and the timer

void TOSDImagesPro::ShowAudioMeter()
{
    // The mode goes first: the meter thread takes its ticks while the window
    // is moved and shown from here, and none of them may go on with a fade
    // (fade in over the alpha just set, or fade out the window made visible).
    // A tick that came between SetTransparent and here may have faded the
    // alpha on: the alpha given is put back with the mode, under the lock that
    // a tick holds from its read to its write-back.
    {
        std::lock_guard lock(FCycleLock);
        FWaitCloseEx.store(ShowModeNoFading);
        FTransparent.store(FGivenTransparent.load());
    }
    SetPeakMeterOrientation(FOsdOptions->PeakMeter.Orientation);
    SetMeterStyle(FOsdOptions->PeakMeter.Style);
    UpdatePosition();
    FFadeSteps.store(25);
    FShowSteps.store(-1);
    // The frame goes first, so that a window coming into view shows the skin and the levels
    // at once and never what it held before.
    Repaint();
    const HWND window = WinHandle();
    if (window && !IsWindowVisible(window)) ShowWindow(window, SW_SHOWNA);
    FClose.store(false);
    CycleChanged();
}

void TOSDImagesPro::ShowAudioMeterOnMeterThread()
{
    const HWND window = WinHandle();
    DWORD_PTR answer = 0;
    if (window && SendMessageTimeoutW(window, WM_OSD_SHOW, 0, 0, SMTO_NORMAL, ShowOnMeterThreadMs, &answer)) return;
    ShowAudioMeter();
}

TShowCycleState TOSDImagesPro::ReadCycleState(HWND window)
{
    TShowCycleState state;
    state.Destroy = FDestroy.load();
    state.Visible = window && IsWindowVisible(window);
    state.WaitCloseEx = FWaitCloseEx.load();
    state.Close = FClose.load();
    state.WaitClose = FWaitClose.load();
    state.Transparent = FTransparent.load();
    state.TransparentMax = FTransparentMax.load();
    state.ShowSteps = FShowSteps.load();
    state.FadeSteps = FFadeSteps.load();
    {
        std::lock_guard lock(FPictureLock);
        state.AnimationFrames = static_cast<int>(FAnimation.size());
        state.AnimationSpeed = FOsdOptions->AnimationSpeed;
    }
    state.AnimationIndex = FAnimationIndex.load();
    state.TimerCount = FTimerCount.load();
    return state;
}

void TOSDImagesPro::CycleChanged()
{
    if (const HWND window = WinHandle()) PostMessageW(window, WM_CYCLE_CHANGED, 0, 0);
}

// Meter thread. A stop request needs no tick: it wakes the loop itself.
void TOSDImagesPro::UpdateTimer()
{
    const HWND window = WinHandle();
    if (!window) return;
    const bool wanted = (EventOf(OnTimer) && !FDestroy.load()) || ShowCycleHasWork(ReadCycleState(window));
    if (wanted == FTimerRunning) return;
    if (wanted)
        FTimerRunning = SetTimer(window, 0, static_cast<UINT>(FTimerInterval.load()), nullptr) != 0;
    else {
        KillTimer(window, 0);
        FTimerRunning = false;
    }
}

void TOSDImagesPro::TimerTick()
{
    const HWND window = WinHandle();
    std::vector<TTickAction> actions;
    {
        const std::lock_guard lock(FCycleLock);
        TShowCycleState state = ReadCycleState(window);
        const TShowCycleState before = state;

        actions = ShowCycleTick(state);

        // Only what the step changed is written back, and only over the value the
        // step started from, so that values the main thread stored meanwhile are
        // not overwritten with ones computed from older values.
        auto writeBack = [](auto& field, auto seen, auto now) {
            if (now != seen) field.compare_exchange_strong(seen, now);
        };
        writeBack(FTransparent, before.Transparent, state.Transparent);
        writeBack(FClose, before.Close, state.Close);
        writeBack(FWaitClose, before.WaitClose, state.WaitClose);
        writeBack(FAnimationIndex, before.AnimationIndex, state.AnimationIndex);
        writeBack(FTimerCount, before.TimerCount, state.TimerCount);
    }

    for (const TTickAction action : actions) {
        switch (action) {
        case TTickAction::FireOnTimer:
            DoTimer();
            break;
        case TTickAction::Repaint: Repaint(); break;
        case TTickAction::FireAfterShow: DoAfterOsdShow(); break;
        case TTickAction::FireAfterHide: DoAfterOsdHide(); break;
        case TTickAction::HideWindow:
            if (window) ShowWindow(window, SW_HIDE);
            break;
        case TTickAction::ClearWindow: ClearOSDWindow(); break;
        case TTickAction::TrimWorkingSet: ::TrimWorkingSet(); break;
        }
    }
}
