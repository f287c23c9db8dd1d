// The meter window's timer step: fade-in, wait, fade-out, hide and animation,
// and the guard that keeps paints from overlapping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "meter/PaintGuard.h"
#include "meter/ShowCycle.h"

namespace {

using A = TTickAction;
using Actions = std::vector<TTickAction>;

struct Tick {
    Actions actions;
    int transparent;
};

void ExpectTicks(TShowCycleState state, const std::vector<Tick>& ticks)
{
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1));
        EXPECT_EQ(ShowCycleTick(state), ticks[i].actions);
        EXPECT_EQ(state.Transparent, ticks[i].transparent);
    }
}

TEST(ShowCycleTest, FirstTicksOfANewMeterFadeInOnceThenEndTheWait)
{
    ExpectTicks(TShowCycleState{}, {
                                       {{A::FireOnTimer, A::Repaint}, 255},
                                       {{A::FireOnTimer, A::Repaint, A::FireAfterShow}, 255},
                                       {{A::FireOnTimer, A::FireAfterHide}, 255},  // hidden: nothing follows
                                       {{A::FireOnTimer}, 255},
                                   });
}

TEST(ShowCycleTest, FullCycleFadesInWaitsFadesOutAndHides)
{
    TShowCycleState state;
    state.Visible = true;
    state.ShowSteps = 51;
    state.WaitClose = 3;
    state.FadeSteps = 85;
    const Actions paint{A::FireOnTimer, A::Repaint};
    const Actions wait{A::FireOnTimer};
    ExpectTicks(state, {
                           {paint, 51},
                           {paint, 102},
                           {paint, 153},
                           {paint, 204},
                           {paint, 255},
                           {{A::FireOnTimer, A::Repaint, A::FireAfterShow}, 255},
                           {wait, 255},
                           {wait, 255},
                           {wait, 255},
                           {{A::FireOnTimer, A::FireAfterHide, A::Repaint}, 170},
                           {paint, 85},
                           {paint, 0},
                           {{A::FireOnTimer, A::HideWindow, A::ClearWindow, A::TrimWorkingSet, A::FireAfterHide,
                             A::Repaint},
                            0},
                       });
}

TEST(ShowCycleTest, FadeOutNeverGoesBelowZero)
{
    TShowCycleState state;
    state.Visible = true;
    state.Close = true;
    state.WaitClose = -1;
    state.Transparent = 30;
    state.FadeSteps = 85;
    ExpectTicks(state, {{{A::FireOnTimer, A::Repaint}, 0}});
}

TEST(ShowCycleTest, NoShowStepsJumpsToTheMaximum)
{
    TShowCycleState state;
    state.ShowSteps = 0;
    state.TransparentMax = 200;
    ExpectTicks(state, {{{A::FireOnTimer, A::Repaint, A::FireAfterShow}, 200}});
    state.ShowSteps = -1;
    ExpectTicks(state, {{{A::FireOnTimer, A::Repaint, A::FireAfterShow}, 200}});
}

TEST(ShowCycleTest, NoFadeStepsHidesAtOnce)
{
    TShowCycleState state;
    state.Visible = true;
    state.Close = true;
    state.WaitClose = -1;
    state.Transparent = 200;
    state.FadeSteps = 0;
    ExpectTicks(state, {{{A::FireOnTimer, A::HideWindow, A::ClearWindow, A::TrimWorkingSet, A::FireAfterHide,
                          A::Repaint},
                         200}});
}

TEST(ShowCycleTest, ShownWithNoFadingOnlyFiresOnTimer)
{
    // What the meter runs in once shown: the alpha the main form set stays.
    TShowCycleState state;
    state.Visible = true;
    state.WaitCloseEx = ShowModeNoFading;
    state.Transparent = 128;
    state.ShowSteps = -1;
    state.FadeSteps = 25;
    ExpectTicks(state, std::vector<Tick>(5, Tick{{A::FireOnTimer}, 128}));
    state.Close = true;
    state.WaitClose = 0;
    ExpectTicks(state, std::vector<Tick>(3, Tick{{A::FireOnTimer}, 128}));
}

TEST(ShowCycleTest, RepaintModeRepaintsOnlyWhileVisible)
{
    TShowCycleState state;
    state.WaitCloseEx = ShowModeRepaintEveryTick;
    state.Visible = true;
    ExpectTicks(state, {{{A::FireOnTimer, A::Repaint}, 0}, {{A::FireOnTimer, A::Repaint}, 0}});
    state.Visible = false;
    ExpectTicks(state, {{{A::FireOnTimer}, 0}});
}

TEST(ShowCycleTest, NoFadeOutModeStaysAfterTheWait)
{
    TShowCycleState state;
    state.WaitCloseEx = ShowModeNoFadeOut;
    state.Visible = true;
    state.Close = true;
    state.Transparent = 255;
    ExpectTicks(state, {{{A::FireOnTimer, A::FireAfterHide}, 255}, {{A::FireOnTimer}, 255}, {{A::FireOnTimer}, 255}});
}

TEST(ShowCycleTest, DestroySilencesEverything)
{
    for (int mode : {0, ShowModeNoFading, ShowModeRepaintEveryTick, ShowModeNoFadeOut}) {
        TShowCycleState state;
        state.Destroy = true;
        state.Visible = true;
        state.WaitCloseEx = mode;
        state.AnimationFrames = 3;
        const TShowCycleState before = state;
        EXPECT_TRUE(ShowCycleTick(state).empty()) << "mode " << mode;
        EXPECT_EQ(state.Transparent, before.Transparent);
        EXPECT_EQ(state.TimerCount, before.TimerCount);
    }
}

TEST(ShowCycleTest, AnimationSpeedTwoStepsEveryThirdTick)
{
    TShowCycleState state;
    state.Visible = true;
    state.WaitCloseEx = ShowModeNoFading;
    state.AnimationFrames = 3;
    state.AnimationSpeed = 2;
    std::vector<int> frames;
    std::vector<bool> repainted;
    for (int i = 0; i < 9; ++i) {
        const Actions actions = ShowCycleTick(state);
        frames.push_back(state.AnimationIndex);
        repainted.push_back(actions.size() == 2 && actions[1] == A::Repaint);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 0}));
    EXPECT_EQ(repainted, (std::vector<bool>{false, false, true, false, false, true, false, false, true}));
}

TEST(ShowCycleTest, AnimationWaitsForAVisibleWindowAndSpeedZeroStepsEachTick)
{
    TShowCycleState state;
    state.WaitCloseEx = ShowModeNoFading;
    state.AnimationFrames = 2;
    ShowCycleTick(state);
    EXPECT_EQ(state.AnimationIndex, 0);
    EXPECT_EQ(state.TimerCount, 0);
    state.Visible = true;
    ShowCycleTick(state);
    EXPECT_EQ(state.AnimationIndex, 1);
    ShowCycleTick(state);
    EXPECT_EQ(state.AnimationIndex, 0);
}

// The window's timer runs only while the cycle has work: started by a change, it
// ticks until ShowCycleHasWork says no more. Each cycle must still reach its end
// under that rule. A hide makes the window invisible, as the window does.
struct TimerRun {
    Actions events;  // what the ticks did besides firing OnTimer and repainting
    int ticks = 0;
    TShowCycleState end;
};

TimerRun RunTimerUntilItStops(TShowCycleState state, int tickLimit = 100)
{
    TimerRun run;
    while (ShowCycleHasWork(state) && run.ticks < tickLimit) {
        ++run.ticks;
        for (const TTickAction action : ShowCycleTick(state)) {
            if (action == A::HideWindow) state.Visible = false;
            if (action != A::FireOnTimer && action != A::Repaint) run.events.push_back(action);
        }
    }
    run.end = state;
    return run;
}

struct StopCase {
    const char* name;
    TShowCycleState start;
    Actions events;
    int ticks;
    int transparent;
    bool visible;
};

TShowCycleState Visible(TShowCycleState state)
{
    state.Visible = true;
    return state;
}

const StopCase StopCases[] = {
    // A new meter's window: fade-in, a wait of no ticks, and its end.
    {"NewMeterFadesInAndEndsItsWait", TShowCycleState{}, {A::FireAfterShow, A::FireAfterHide}, 3, 255, false},
    // Fade-in by 51, a wait of 3 ticks, fade-out by 85 and the hide.
    {"FadeWaitToCloseAndFadeOut",
     Visible({.WaitClose = 3, .ShowSteps = 51, .FadeSteps = 85}),
     {A::FireAfterShow, A::FireAfterHide, A::HideWindow, A::ClearWindow, A::TrimWorkingSet, A::FireAfterHide},
     13,
     0,
     false},
    // Faded in and waiting with no fade-out after the wait: it stays.
    {"WaitWithoutFadeOutStays",
     Visible({.WaitCloseEx = ShowModeNoFadeOut, .WaitClose = 2, .ShowSteps = 128}),
     {A::FireAfterShow, A::FireAfterHide},
     5,
     255,
     true},
    // The program's meter once shown: nothing to do, no tick at all.
    {"ShownMeterHasNothingToDo",
     Visible({.WaitCloseEx = ShowModeNoFading, .Transparent = 200, .ShowSteps = -1, .FadeSteps = 25}),
     {},
     0,
     200,
     true},
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ShowCycleStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(ShowCycleStopTest, TheTimerStopsOnlyWhenTheCycleHasEnded)
{
    const StopCase& c = GetParam();
    const TimerRun run = RunTimerUntilItStops(c.start);
    EXPECT_EQ(run.events, c.events);
    EXPECT_EQ(run.ticks, c.ticks);
    EXPECT_EQ(run.end.Transparent, c.transparent);
    EXPECT_EQ(run.end.Visible, c.visible);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowCycleStopTest, ::testing::ValuesIn(StopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An animation has no end: its timer runs while the window is visible and stops
// when it is hidden; shown again, the frames go on from where they were.
TEST(ShowCycleStopTest, AnimationRunsWhileVisible)
{
    TShowCycleState state = Visible({.WaitCloseEx = ShowModeNoFading, .AnimationFrames = 3, .AnimationSpeed = 2});
    const TimerRun running = RunTimerUntilItStops(state, 8);
    EXPECT_EQ(running.ticks, 8) << "still running";
    EXPECT_EQ(running.end.AnimationIndex, 2);
    state = running.end;
    state.Visible = false;
    EXPECT_FALSE(ShowCycleHasWork(state));
    state.Visible = true;
    ASSERT_TRUE(ShowCycleHasWork(state));
    ShowCycleTick(state);
    EXPECT_EQ(state.AnimationIndex, 0);
}

// A stop request silences the timer, whatever the cycle was doing.
TEST(ShowCycleStopTest, NothingToDoAfterAStopRequest)
{
    TShowCycleState state = Visible({.ShowSteps = 51, .AnimationFrames = 3});
    state.Destroy = true;
    EXPECT_FALSE(ShowCycleHasWork(state));
}

// A request made while another thread is inside a paint is not run beside it,
// and its newest values still reach the screen: the running painter paints once
// more. One painter is held inside its paint while the other thread makes the
// final request.
TEST(PaintGuardTest, TheFinalRequestDuringAPaintIsDrawnByTheRunningPainter)
{
    TPaintGuard guard;
    std::atomic<int> level{10};
    std::vector<int> drawn;  // written only by the painter inside the guard
    std::atomic<bool> inside{false}, release{false};
    auto painter = [&] {
        drawn.push_back(level.load());
        if (drawn.size() == 1) {
            inside = true;
            while (!release.load()) std::this_thread::yield();
        }
    };
    std::thread held([&] { guard.Run(painter); });
    while (!inside.load()) std::this_thread::yield();

    level = 100;
    guard.Run(painter);  // the final request, while the other thread paints
    EXPECT_EQ(drawn.size(), 1u) << "not run beside the running paint";
    release = true;
    held.join();

    EXPECT_EQ(drawn, (std::vector<int>{10, 100}));
    EXPECT_FALSE(guard.Painting());
}

// Two threads asking for paints without pause, as the main thread's level
// changes and the meter thread's fades do: never two painters at once.
TEST(PaintGuardTest, NeverTwoPaintersAndTheNewestValuesAlwaysReachTheScreen)
{
    TPaintGuard guard;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<int> first{-1};
    std::atomic<int> second{-1};
    int shownFirst = -1;
    int shownSecond = -1;
    auto painter = [&] {
        const int now = ++inside;
        int seen = mostInside.load();
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {}
        shownFirst = first.load();
        shownSecond = second.load();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        --inside;
    };
    constexpr int Requests = 2000;
    auto requester = [&](std::atomic<int>& value) {
        for (int i = 0; i < Requests; ++i) {
            value.store(i);
            guard.Run(painter);
        }
    };
    std::thread a(requester, std::ref(first));
    std::thread b(requester, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(mostInside.load(), 1);
    EXPECT_EQ(shownFirst, Requests - 1);
    EXPECT_EQ(shownSecond, Requests - 1);
    EXPECT_FALSE(guard.Painting());
}

TEST(PaintGuardTest, AFailingPainterPassesItsFailureOnAndLetsGo)
{
    TPaintGuard guard;
    EXPECT_THROW(guard.Run([] { throw std::runtime_error("broken picture"); }), std::runtime_error);
    EXPECT_FALSE(guard.Painting());
    int paints = 0;
    guard.Run([&] { ++paints; });
    EXPECT_EQ(paints, 1);
}

}  // namespace
