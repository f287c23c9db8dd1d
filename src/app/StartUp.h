#pragma once
// The meter's part of the program's start and end: the meter object with its thread, the files
// the meter needs before it can show (the colour schemes, the settings, the start skin) read on a
// thread of their own while the caller makes its windows, the companion's options, and the stop
// of the meter thread. The whole start, in its order, is RunProgram's (BrimloPeakMeter.cpp).
//
// Every file of the start is read through one bounded wait for another program to let go of it
// (StartFilesWait, for all of them together). A file still held then gives way to what the
// program runs on meanwhile, and UnreadSettings says what was not read.
#include <functional>
#include <string>

// Its first step, which a start may take ahead of other work: the meter object, its thread
// making its window. Nothing of the files is read.
void BeginPeakMeter();
// The meter shows before the main form and its controls are made, as the program's first
// sight: the colour schemes, the stored settings, the start skin (the stored one, or the first
// the meter can show, a changed name written at once unless a held file made the change) and
// the meter on screen, its input held until the form attaches its events. Without any skin the
// meter is made but not shown; the form's skin list tells the user. Meanwhile runs on the
// calling thread while another thread reads the files.
void StartPeakMeter(const std::function<void()>& Meanwhile = nullptr);
// Whether the start found a skin the meter shows.
bool StartSkinFound();
// Why the start could not write the skin it moved to, once; empty when it could.
std::wstring TakeStartSaveFailure();
// The companion's options, with the language file's name, read now, so that nothing later in the
// start reads the settings file again: the defaults, without reading or writing the file, while
// another program holds it.
void CreateStartOptions();
// The language file's name taken from the settings file into the options now, so that nothing
// later reads the file for it. A held file raises EFileHeld; a failed save of the default name
// (a file that names none) is logged, and the name is held all the same.
void ReadLanguageFileName();
// Ends the meter thread, waiting a bounded time. A thread that does not end keeps its object
// to the end of the process, its events detached: nothing it still runs reaches the form.
void StopPeakMeter();
