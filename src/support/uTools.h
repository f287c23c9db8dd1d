#pragma once
// Small services through which the program talks to Windows.
#include <windows.h>

#include <string>
#include <vector>

#include "base/Handles.h"

// Handle of the single-instance mutex; open for the life of the process.
extern HANDLE AppMutexHandle;

// The folder of the running executable, with a trailing backslash.
std::wstring GetProgramFolder();

// "FileVersion" of the program's version resource, or empty.
std::wstring GetAppVersion();
// The same for any module file (the program's own when empty).
std::wstring GetFileVersionText(const std::wstring& fileName);

// True when another instance already holds the named mutex (or it cannot be made).
bool IsAppAlreadyRunning(const std::wstring& Name);

// Access granted to the current user on the file or folder for the specific rights asked, 0 when not.
DWORD CheckFileAccess(const std::wstring& FileName, DWORD DesiredAccess);

// A special folder (CSIDL) without a trailing backslash, or empty.
std::wstring GetSpecialFolderPath(int Folder);

std::wstring ReadRegString(HKEY Root, const std::wstring& Key, const std::wstring& Name, const std::wstring& Default,
                           bool Use32BitView = false);
int ReadRegInteger(HKEY Root, const std::wstring& Key, const std::wstring& Name, int Default);

// Asks Windows to take as many pages as it can out of the process's working set.
void TrimWorkingSet();

// Deletes a skin folder for good. Only an existing folder strictly inside the program's
// "Meter Skins" folder is deleted; any other path is refused (False), and so is
// a folder that holds a link anywhere inside, which the deletion would follow.
bool ShellDeletePath(const std::wstring& Path);
// The same check against any root folder.
bool ShellDeletePathWithin(const std::wstring& AllowedRoot, const std::wstring& Path);

// True when Path names a file or folder directly inside Folder, by a name of its own
// (both taken as full paths; letter case ignored).
bool IsDirectlyInFolder(const std::wstring& Folder, const std::wstring& Path);

// Equal texts when the letters a to z are taken as A to Z; other characters must match exactly.
bool SameText(const std::wstring& a, const std::wstring& b);

// Writes one value into an INI file in place (a relative name is taken from the
// current folder); raises "Unable to write to %s" on failure.
void WriteIniString(const std::wstring& FileName, const std::wstring& Section, const std::wstring& Key,
                    const std::wstring& Value);

// ---------------------------------------------------------------------------
// Colour conversions and owner-draw helpers
//
// Interface colours are 24-bit values $00BBGGRR (red in the low byte); a
// negative value names a system colour. Drawing colours are ARGB $AARRGGBB.
// Colour arithmetic rounds like MulDiv (halves away from zero); values worked
// out in floating point round halves to the even neighbour.
// ---------------------------------------------------------------------------
#include <cstdint>

using TColor = std::int32_t;
using TARGB = std::uint32_t;

// Resolves a system colour (negative value) to its current RGB value.
TColor ColorToRGB(TColor c);

std::uint32_t SwapRedBlue(std::uint32_t c);
TARGB ColorToARGB(TColor c);
TARGB SetAlphaPercent(TARGB argb, std::uint8_t percent);
TARGB ColorToARGBPercent(TColor c, std::uint8_t percent);
// "#AARRGGBB" -> ARGB; the alpha goes through a whole percent. Invalid pieces read as 255.
TARGB HexToARGB(const std::wstring& text);
// "AABBGGRR" -> colour value; the first two digits are ignored.
TColor HexABGRToColor(const std::wstring& text);
TColor DarkenColor(TColor c, std::uint8_t percent);
TColor LightenColor(TColor c, std::uint8_t percent);
bool IsLightColor(TColor c);

// Owner-draw helpers in the current interface colours of ThemeManager().
// Fills and outlines R in the selected colour, keeping the DC's pen width and
// style and its brush style; with lines, adds a border-coloured top and bottom line.
void DrawThemedFrame(HDC dc, const RECT& R, bool withLines);
// Draws item Index of an owner-drawn combo box (nothing for another control);
// state holds ODS_* flags. The item numbered markIndex is drawn in bold.
void DrawThemedComboItem(HWND control, HDC dc, int markIndex, int index, const RECT& R, UINT state);
// Lines from c1 towards c2 (c2 itself is not drawn). Direction 0: columns left
// to right; 1: rows top to bottom; 2: diagonals from the top-left corner.
void DrawGradient(HDC dc, const RECT& R, TColor c1, TColor c2, std::uint8_t direction);
