/*
 * Maps a WM_COMMAND's wParam to the main form's action. Quitting and the popup's Close item both
 * close the form, and any other number gives None.
 */
#include "app/MeterCommands.h"

#include <cstdint>

// Cutting to uint32_t first keeps only the low 32 bits of a 64-bit WPARAM before reading them as
// signed.
int CommandNumber(WPARAM wParam) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(wParam)); }

TMeterAction MeterActionForCommand(WPARAM wParam)
{
    switch (CommandNumber(wParam)) {
    case cmdQuit:
    case cmdCloseFromMenu: return TMeterAction::Close;
    case cmdShowSettings: return TMeterAction::ShowSettings;
    case cmdToggleMovable: return TMeterAction::ToggleMovable;
    case cmdToggleStayOnTop: return TMeterAction::ToggleStayOnTop;
    case cmdToggleSnapToEdges: return TMeterAction::ToggleSnapToEdges;
    case cmdReload: return TMeterAction::Reload;
    // cmdPopupSeparator (1229) also lands here, so it does nothing.
    default: return TMeterAction::None;
    }
}
