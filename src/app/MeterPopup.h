#pragma once
// The meter's context menu. It is tracked on the meter thread, inside the
// meter window's WM_CONTEXTMENU; the chosen item reaches the main form as a
// sent (not posted) WM_COMMAND with the item's id plus PopupCommandBase, so
// the action runs on the main thread while the meter thread waits. A thread
// waiting in SendMessage still serves messages sent to its own windows, so an
// action that moves or re-orders the meter window completes; the main thread
// in turn must never wait for the meter thread while it runs such an action.
#include <windows.h>

// Brings the meter window to the foreground, tracks Menu at the cursor and
// sends the chosen command to CommandTarget. Without the foreground nothing is
// shown. Handled is left false, so the window also passes the message on.
// Answers the chosen item's id, 0 when none.
UINT TrackMeterPopupMenu(HWND MeterWindow, HMENU Menu, HWND CommandTarget, bool& Handled);
