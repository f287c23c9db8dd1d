#pragma once
// One tick of the meter window's timer as a step over the display cycle's
// state: fade-in, wait, fade-out and hide, plus the animation's frames. The
// step changes the state and answers what the window has to do, in order.
//
// A shown meter with nothing fading, waiting or animating has nothing to do on
// a tick, so the window runs its timer only while the cycle has work.
#include <vector>

// Show modes held in the state's WaitCloseEx.
constexpr int ShowModeNoFading = -1;
constexpr int ShowModeRepaintEveryTick = -2;
constexpr int ShowModeNoFadeOut = -3;

struct TShowCycleState {
    bool Destroy = false;    // a stop was asked for: the tick does nothing
    bool Visible = false;    // the window is visible
    int WaitCloseEx = 0;     // show mode
    bool Close = false;      // the fade-in has ended
    int WaitClose = 0;       // ticks left to wait after the fade-in
    int Transparent = 0;     // current constant alpha
    int TransparentMax = 255;
    int ShowSteps = 255;     // alpha added per tick while fading in
    int FadeSteps = 0;       // alpha taken per tick while fading out
    int AnimationFrames = 0;
    int AnimationSpeed = 0;  // from the skin
    int AnimationIndex = 0;
    int TimerCount = 0;
};

enum class TTickAction {
    FireOnTimer,
    Repaint,
    FireAfterShow,
    FireAfterHide,
    HideWindow,
    ClearWindow,
    TrimWorkingSet,
};

std::vector<TTickAction> ShowCycleTick(TShowCycleState& state);

// Whether the next tick would do more than fire OnTimer.
bool ShowCycleHasWork(const TShowCycleState& state);
