#pragma once
// The meter's part of the program's start and end: the meter object with its thread, the files
// the meter needs before it can show (the colour schemes, the settings, the start skin) read on a
// thread of their own while the caller makes its windows, and the stop of the meter thread. The
// whole start, in its order, is RunProgram's (BrimloPeakMeter.cpp).
//
// Every file of the start is read through one bounded wait for another program to let go of it
// (StartFilesWait, for all of them together). A file still held then gives way to what the
// program runs on meanwhile; the keeper of the settings file (SettingsKeeper.h) and the start's
// value say what was not read.
#include <functional>
#include <memory>
#include <string>

#include "app/SettingsKeeper.h"

// What the start hands the main form.
struct TPeakMeterStart {
    // The keeper of the settings file, with what the start could not read.
    std::unique_ptr<TSettingsKeeper> Settings;
    // A skin the meter shows was found.
    bool SkinFound = false;
    // Another program held the colour schemes: the built-in ones are used until they are read.
    bool SchemesUnread = false;
};

// Its first step, which a start may take ahead of other work: the meter object, its thread
// making its window. Nothing of the files is read.
void BeginPeakMeter();
// The meter shows before the main form and its controls are made, as the program's first
// sight: the colour schemes, the stored settings, the start skin (the stored one, or the first
// the meter can show, a changed name written at once unless a held file made the change) and
// the meter on screen, its input held until the form attaches its events. Without any skin the
// meter is made but not shown; the form's skin list tells the user. Meanwhile runs on the
// calling thread while another thread reads the files.
[[nodiscard]] TPeakMeterStart StartPeakMeter(const std::function<void()>& Meanwhile = nullptr);
// Ends the meter thread, waiting a bounded time. A thread that does not end keeps its object
// to the end of the process, its events detached: nothing it still runs reaches the form.
void StopPeakMeter();
