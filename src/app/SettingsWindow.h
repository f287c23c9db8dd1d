#pragma once
// What the settings window decides, apart from its controls: the change test behind Apply,
// the texts of its two questions, the drawing of a skin list entry, and the hand-over of the
// meter's moves from the meter thread to the main thread. The main form wires them to its
// controls; here they can be checked without a form.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TOSDSkinInfo;

// ---------------------------------------------------------------------------
// Change test
// ---------------------------------------------------------------------------

// The window's settings, once as its controls hold them and once as stored.
struct TSettingsWindowValues {
    // The controls: the selected skin entry's text, none without a selection. Stored: the skin name.
    std::optional<std::wstring> SkinName;
    bool InScreenCenter = false;
    double Transparent = 0;
    int MonitorIndex = -1;
    double PositionX = 0;
    double PositionY = 0;
    bool StayOnTop = false;
    bool SnapToEdge = false;
};

// A value with two decimals, rounded half away from zero from its shortest exact decimal form
// (15 significant digits) and with "." as separator. Both sides of a comparison are formatted
// alike, so the separator cannot change a result; zero has no sign.
std::wstring FormatFloat00(double value);

// Whether the controls differ from the stored settings: another skin selected (the exact
// name), centre or coordinates, transparency, position (both compared as two-decimal
// texts), monitor, or the stay-on-top and snap toggles. Movable is not the window's.
bool IsSettingsChanged(const TSettingsWindowValues& controls, const TSettingsWindowValues& stored);

// ---------------------------------------------------------------------------
// Question texts
// ---------------------------------------------------------------------------

// Positions in the language file's "AdvancedStrings".
inline constexpr int CloseQuestionIndex = 19;
inline constexpr int DeleteSkinQuestionIndex = 47;

// The message at a position, or the built-in English one when the language file has none
// there (too short a file, or an empty value).
std::wstring AdvancedString(const std::vector<std::wstring>& strings, int index);
// "Apply the changes?" asked when the window is closed with changes.
std::wstring CloseQuestion(const std::vector<std::wstring>& strings);
// The deletion question for a skin: the message, the skin's name and "?".
std::wstring DeleteSkinQuestion(const std::vector<std::wstring>& strings, const std::wstring& skinName);

// ---------------------------------------------------------------------------
// Skin list entries
// ---------------------------------------------------------------------------

// Geometry of an entry at 96 DPI: the preview box at the left and the text column.
inline constexpr int SkinPreviewBoxWidth = 94;
inline constexpr int SkinPreviewBoxHeight = 56;
inline constexpr int SkinTextColumn = 100;

// Where a preview of that size is drawn, relative to the entry's top-left corner, at 96 DPI.
// A preview that fits the box is drawn at its size, centred; a larger one is scaled down to
// fit inside the box with its aspect kept.
RECT SkinPreviewRect(int pictureWidth, int pictureHeight, int itemHeight);

struct TSkinItemState {
    bool Selected = false;
    bool Current = false;  // drawn bold
    bool Focused = false;
};

// Draws one skin list entry into the item rectangle in the current interface colours: the
// background (or the selected colour), the fading separator along the bottom row, the
// preview with its alpha, the name in the given font (bold for the current skin), author
// and web site in the grey-text colour (on the selected entry, darkened or lightened until it
// reads on the selected colour), and the focus rectangle. Geometry scales from 96 DPI.
void DrawSkinListItem(HDC dc, const RECT& rect, const TOSDSkinInfo& skin, TSkinItemState state, HFONT font,
                      int dpi = 96);

// ---------------------------------------------------------------------------
// Meter moves
// ---------------------------------------------------------------------------

// Carries the meter window's latest position from the meter thread to the main thread. Post
// keeps the position and posts one message to the target window; further moves before the
// main thread takes the position only replace it, so a fast drag never floods the queue.
// The meter thread touches nothing else of the window.
class TMoveHandOver {
public:
    TMoveHandOver(HWND target, UINT message) : target_(target), message_(message) {}
    TMoveHandOver(const TMoveHandOver&) = delete;
    TMoveHandOver& operator=(const TMoveHandOver&) = delete;

    // Any thread. The message carries the position in wParam (x low, y high, both signed).
    void Post(int x, int y);
    // The main thread, on the message: the latest position, none when it was taken already.
    std::optional<POINT> Take();

    static WPARAM Pack(int x, int y);
    static POINT Unpack(WPARAM packed);

private:
    HWND target_;
    UINT message_;
    std::atomic<std::uint64_t> latest_{0};
    std::atomic<bool> pending_{false};
};
