/*
 * Advances the meter's show cycle by one timer tick and returns, in order, the actions the window
 * must carry out. ShowCycleTick runs the animation step first, then either the fade-in or, once
 * Close is set, the wait and fade-out; the repaint-every-tick and no-fading modes cut this short.
 * ShowCycleHasWork follows the same branches, so the timer can stop when a tick would only fire
 * OnTimer.
 */
#include "meter/ShowCycle.h"

#include <algorithm>

namespace {

using Actions = std::vector<TTickAction>;

void StepAnimation(TShowCycleState& state, Actions& actions)
{
    if (state.AnimationFrames <= 0 || !state.Visible) return;
    ++state.TimerCount;
    // The frame advances only once TimerCount exceeds AnimationSpeed. With a speed of 2, ticks 1
    // and 2 return here and the third advances, so a frame comes every speed + 1 ticks.
    if (state.AnimationSpeed != 0 && state.AnimationSpeed / state.TimerCount != 0) return;
    state.AnimationIndex = state.AnimationIndex + 1 >= state.AnimationFrames ? 0 : state.AnimationIndex + 1;
    actions.push_back(TTickAction::Repaint);
    state.TimerCount = 0;
}

void StepFadeIn(TShowCycleState& state, Actions& actions)
{
    if (state.ShowSteps > 0) {
        state.Transparent += state.ShowSteps;
        if (state.Transparent <= state.TransparentMax) {
            actions.push_back(TTickAction::Repaint);
            return;
        }
    }
    // Reached when the step passes the maximum or ShowSteps is not positive. The alpha is clamped
    // to the maximum and the fade-in ends with a single AfterShow.
    state.Transparent = state.TransparentMax;
    state.Close = true;
    actions.push_back(TTickAction::Repaint);
    actions.push_back(TTickAction::FireAfterShow);
}

void StepWaitAndFadeOut(TShowCycleState& state, Actions& actions)
{
    if (state.WaitClose > 0) {
        --state.WaitClose;
        return;
    }
    // WaitClose goes from 0 to -1 here, so this AfterHide fires once, on the tick the wait ends,
    // and fading out starts on that same tick.
    if (state.WaitClose == 0) {
        actions.push_back(TTickAction::FireAfterHide);
        --state.WaitClose;
    }
    if (state.WaitCloseEx == ShowModeNoFadeOut || !state.Visible) return;
    if (state.Transparent <= 0 || state.FadeSteps <= 0) {
        actions.insert(actions.end(), {TTickAction::HideWindow, TTickAction::ClearWindow, TTickAction::TrimWorkingSet,
                                       TTickAction::FireAfterHide, TTickAction::Repaint});
        return;
    }
    state.Transparent = std::max(0, state.Transparent - state.FadeSteps);
    actions.push_back(TTickAction::Repaint);
}

}  // namespace

std::vector<TTickAction> ShowCycleTick(TShowCycleState& state)
{
    Actions actions;
    if (state.Destroy) return actions;
    actions.push_back(TTickAction::FireOnTimer);
    if (state.WaitCloseEx == ShowModeRepaintEveryTick) {
        if (state.Visible) actions.push_back(TTickAction::Repaint);
        return actions;
    }
    StepAnimation(state, actions);
    if (state.WaitCloseEx == ShowModeNoFading) return actions;
    if (!state.Close)
        StepFadeIn(state, actions);
    else
        StepWaitAndFadeOut(state, actions);
    return actions;
}

bool ShowCycleHasWork(const TShowCycleState& state)
{
    if (state.Destroy) return false;
    if (state.WaitCloseEx == ShowModeRepaintEveryTick) return state.Visible;
    if (state.AnimationFrames > 0 && state.Visible) return true;
    if (state.WaitCloseEx == ShowModeNoFading) return false;
    if (!state.Close || state.WaitClose >= 0) return true;  // fading in, or the wait is not over
    return state.WaitCloseEx != ShowModeNoFadeOut && state.Visible;  // fading out until hidden
}
