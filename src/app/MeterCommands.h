#pragma once
// The commands the main form answers: the companion and a second start post
// them as WM_COMMAND (the number in wParam, lParam 0), and the meter's popup
// menu sends them with its item's id plus PopupCommandBase.
#include <windows.h>

#include "app/WindowCommands.h"

constexpr int cmdReload = 1132;          // re-read the language and the meter settings
constexpr int PopupCommandBase = 1224;   // popup item ids 1 to 6 become 1225 to 1230
constexpr int cmdShowSettings = 1225;
constexpr int cmdToggleMovable = 1226;
constexpr int cmdToggleStayOnTop = 1227;
constexpr int cmdToggleSnapToEdges = 1228;
constexpr int cmdPopupSeparator = 1229;  // cannot be chosen
constexpr int cmdCloseFromMenu = 1230;

// The popup menu's items, in order, and their ids.
enum TPopupItemId : UINT {
    piShowSettings = 1,
    piMovable = 2,
    piStayOnTop = 3,
    piSnapToEdges = 4,
    piSeparator = 5,
    piClose = 6,
};

// What the main form does for a command.
enum class TMeterAction { None, Close, ShowSettings, ToggleMovable, ToggleStayOnTop, ToggleSnapToEdges, Reload };

// The command number: the low 32 bits of wParam, signed.
int CommandNumber(WPARAM wParam);
// The action for a WM_COMMAND's wParam; None for every number the form does not act on.
TMeterAction MeterActionForCommand(WPARAM wParam);
