#pragma once
// The meter picture: loading skin pictures into memory the program owns,
// composing background, level pictures, glass and gloss into one ARGB picture,
// and pushing a composed picture to a per-pixel-alpha layered window.
// Composition and the push are separate so that the composed pixels can be read.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/GdiplusSession.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"
#include "meter/uOSDOptionsObject.h"


// A number that no other picture of the process gets, so that what is kept
// from a picture tells it from a later one made at the same address.
std::uint64_t NewPictureSerial();

// A decoded picture, independent of its file. A file that could not be
// decoded gives a picture of 0 x 0 without pixels.
struct TPicture {
    std::uint64_t Serial = NewPictureSerial();
    std::unique_ptr<Gdiplus::Bitmap> Bits;
    UINT Width = 0;
    UINT Height = 0;
    Gdiplus::REAL DpiX = 96.0f;
    Gdiplus::REAL DpiY = 96.0f;
};

using TPictureSlot = std::unique_ptr<TPicture>;

// A picture with pixels to draw.
inline bool Drawable(const TPicture* picture) { return picture && picture->Bits && picture->Width && picture->Height; }

// What a read of a picture file shares with other programs' handles: reading, writing and
// deleting, so that an editor or a sync tool keeps its own way with the file meanwhile.
inline constexpr DWORD PictureFileShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Loads a picture file; none when there is no file or it cannot be read.
// The file is read whole and closed before decoding.
TPictureSlot LoadPictureFile(const std::wstring& path);

// A picture made from pixels the caller gives (ARGB, straight alpha).
TPictureSlot MakePicture(UINT width, UINT height, Gdiplus::ARGB colour);

// What the level pictures are drawn from.
struct TPeakMeterDrawState {
    TOSDOrientation Orientation = ooNone;
    TOSDMeterStyle Style = omsMono;
    std::int32_t Max = 0;
    TPoint LeftPos;
    TPoint RightPos;
    bool LeftInvert = false;
    bool RightInvert = false;
    int LeftPercent = 0;
    int RightPercent = 0;
    Gdiplus::ImageAttributes* Attributes = nullptr;  // the tint, or none
};

// The part of a level picture drawn for one channel, destination and source.
struct TChannelCut {
    bool Draw = false;
    bool WholeNumbers = false;  // strips use whole pixels
    Gdiplus::RectF Dest;
    Gdiplus::RectF Source;
};

// Level steps of a channel: round(Max / 100 * percent), halves to even.
int LevelSteps(std::int32_t max, int percent);

// The cut of a w x h level picture at pos for a level and orientation.
TChannelCut ComputeChannelCut(TOSDOrientation orientation, std::int32_t max, int percent, bool invert, TPoint pos,
                              UINT width, UINT height);

// A rectangle in whole pixels, each value cut toward zero and held to the INT
// range: a skin's position may lie at the end of the 32-bit range, which a
// single-precision value rounds past.
Gdiplus::Rect WholePixels(const Gdiplus::RectF& rect);

// Draws the cut of a picture, 1:1: the part of the source outside the picture
// is left out, and the destination shrinks with it.
void DrawPictureCut(Gdiplus::Graphics& g, const TPicture& picture, TChannelCut cut,
                    Gdiplus::ImageAttributes* attributes);

// Draws both channels' level pictures; nothing when either picture is missing.
void DrawPeakMeter(Gdiplus::Graphics& g, const TPicture* left, const TPicture* right, const TPeakMeterDrawState& state);

// Draws a whole picture at (0, 0) in its own size, when there is one.
void DrawOverlay(Gdiplus::Graphics& g, const TPicture* picture);

struct TAudioMeterPictures {
    const TPicture* Background = nullptr;
    const TPicture* MeterLeft = nullptr;
    const TPicture* MeterRight = nullptr;
    const TPicture* Glass = nullptr;
    const TPicture* Gloss = nullptr;
};

// The audio meter's pictures of a skin folder (its path ends with a
// backslash): "back.png", "meter_left.png" and "meter_right.png" (each
// "meter_all.png" when missing, a copy of its own), "glass.png", "gloss.png".
struct TSkinPictures {
    TPictureSlot Background{}, MeterLeft{}, MeterRight{}, Glass{}, Gloss{};
    TAudioMeterPictures View() const
    {
        return TAudioMeterPictures{Background.get(), MeterLeft.get(), MeterRight.get(), Glass.get(), Gloss.get()};
    }
};
TSkinPictures LoadSkinPictures(const std::wstring& folder);
// The same pictures for a meter that is to show them, each file read and decoded once (a level
// picture both channels share is decoded once and copied); raises Exception saying what
// SkinPictureFault says when the meter cannot draw from them. A picture the meter draws that
// another program still holds after heldWaitMilliseconds raises EFileHeld in the same words
// ("the meter picture "glass.png" cannot be read: ..."), glass and gloss too: the skin is a
// sound one that can be read later, and is not to be shown without them meanwhile. A glass or
// gloss that is missing or does not decode is left out.
TSkinPictures LoadDrawableSkinPictures(const std::wstring& folder,
                                       DWORD heldWaitMilliseconds = HeldFileWaitMilliseconds);
// The names of the files in a skin folder that LoadDrawableSkinPictures opens, each once, in
// the order it opens them (each with PictureFileShare): the background, the level pictures as
// they are found now, glass and gloss. Missing files are named too; no other file of the folder.
std::vector<std::wstring> DrawableSkinPictureFiles(const std::wstring& folder);
// Whether the meter can draw from a skin folder: the first of the pictures it
// cannot do without, the background and both level pictures (a level is drawn
// only when both are there, in mono too), that is missing or does not decode,
// named as LoadSkinPictures would open it; empty when all of them are there.
// Glass and gloss may be left out.
std::wstring MissingSkinPicture(const std::wstring& folder);
// Why the meter cannot draw from a skin folder, naming that picture: it "is
// missing", "is refused: <why>" (its structure, as PngStructureFault says) or
// "cannot be decoded"; empty when it can draw.
std::wstring SkinPictureFault(const std::wstring& folder);
// A skin read whole for the meter, so that the meter takes it without reading any file again:
// its pictures and its description's options.
struct TMeterSkin {
    TSkinPictures Pictures;
    std::unique_ptr<TOSDImagesOptions> Options;
};

// The draw state a skin's description gives, at levels 0 and untinted.
TPeakMeterDrawState SkinDrawState(const TOSDPeakMeterOptions& peak);

// Background, levels, glass, gloss in a picture the size of the background;
// none when there is no background or it has no pixels.
std::unique_ptr<Gdiplus::Bitmap> ComposeAudioMeter(const TAudioMeterPictures& pictures,
                                                    const TPeakMeterDrawState& state);

// A fully transparent picture of the background's size, none without one.
std::unique_ptr<Gdiplus::Bitmap> ComposeClear(const TPicture* background);

using TColorMatrixValues = std::array<std::array<float, 5>, 5>;

// The tint matrix: red, green and blue scaled by the colour's bytes (bits 16-23,
// 8-15 and 0-7) times 1.1; alpha and translation kept.
TColorMatrixValues BuildColorMatrix(std::uint32_t colour);

// The colour that is transparent when the screen has fewer than 32 bits per pixel.
constexpr COLORREF LayeredColorKey = 0x0000000A;

// Converts a whole picture into premultiplied pixels, rows top-down.
void CopyPremultiplied(Gdiplus::Bitmap& picture, std::uint32_t* target);

// Pushes a composed picture to the layered window with one constant alpha.
// Below 32 bits per pixel the colour key is used instead of the alpha.
void PushLayered(HWND window, BYTE alpha, Gdiplus::Bitmap& picture);
// Pictures pushed to a window since the process started (what the benchmark reports).
unsigned long long LayeredPushCount();

// What the screen is: colour depth (bits per pixel) and logical DPI.
struct TScreenTraits {
    int BitsPerPixel = 32;
    int Dpi = 96;
    friend bool operator==(const TScreenTraits&, const TScreenTraits&) = default;
};
TScreenTraits ReadScreenTraits();

// The surface a paint pushes from: a 32-bit top-down DIB section selected into
// a memory DC. A painter keeps one from paint to paint; it is made again only
// for a new size.
class TLayeredSurface {
public:
    TLayeredSurface() = default;
    ~TLayeredSurface();
    TLayeredSurface(const TLayeredSurface&) = delete;
    TLayeredSurface& operator=(const TLayeredSurface&) = delete;

    // The premultiplied pixels, rows top-down, for a picture of this size.
    std::uint32_t* Pixels(int width, int height);
    // Takes a composed picture, premultiplied, at its size.
    void Fill(Gdiplus::Bitmap& picture);
    // Pushes the pixels to the window with one constant alpha, or with the
    // colour key when the screen has fewer than 32 bits per pixel.
    void Push(HWND window, BYTE alpha, int bitsPerPixel) const;
    // A copy of the pixels as a premultiplied picture; none before any.
    std::unique_ptr<Gdiplus::Bitmap> Picture() const;
    std::size_t Bytes() const { return static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight) * 4; }

private:
    void Release();

    MemoryDC FDC;
    GdiObject FDIB;
    HGDIOBJ FPrevious = nullptr;
    void* FBits = nullptr;
    int FWidth = 0;
    int FHeight = 0;
};
