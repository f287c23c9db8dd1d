#include "app/MeterPopup.h"

#include "app/MeterCommands.h"

UINT TrackMeterPopupMenu(HWND MeterWindow, HMENU Menu, HWND CommandTarget, bool& Handled)
{
    if (!SetForegroundWindow(MeterWindow)) return 0;
    POINT cursor{};
    GetCursorPos(&cursor);
    const UINT id = static_cast<UINT>(TrackPopupMenu(Menu, TPM_RETURNCMD, cursor.x, cursor.y, 0, MeterWindow, nullptr));
    // Lets the menu's owner leave its menu mode at once (a known need of menus
    // tracked for a window that is not otherwise active).
    PostMessageW(MeterWindow, WM_NULL, 0, 0);
    if (id > 0) SendMessageW(CommandTarget, WM_COMMAND, static_cast<WPARAM>(id + PopupCommandBase), 0);
    Handled = false;
    return id;
}
