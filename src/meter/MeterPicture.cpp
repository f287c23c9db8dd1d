#include "meter/MeterPicture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "meter/MeterPlacement.h"
#include "base/Exception.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"
#include "support/PngStructure.h"
#include "support/uLogger.h"

#include <wrl/client.h>

using Gdiplus::Bitmap;
using Gdiplus::Graphics;
using Gdiplus::RectF;
using Gdiplus::REAL;

std::uint64_t NewPictureSerial()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

namespace {

// Copies a decoded bitmap's pixels into a bitmap that owns its memory.
std::unique_ptr<Bitmap> OwnedCopy(Bitmap& decoded, UINT width, UINT height)
{
    auto owned = std::make_unique<Bitmap>(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
    if (owned->GetLastStatus() != Gdiplus::Ok) throw Exception(L"Out of memory");
    const Gdiplus::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData target{};
    if (owned->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &target) != Gdiplus::Ok)
        throw Exception(L"Out of memory");
    Gdiplus::BitmapData source = target;  // read straight into the owned pixels
    const auto status = decoded.LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                                         PixelFormat32bppARGB, &source);
    if (status == Gdiplus::Ok) decoded.UnlockBits(&source);
    owned->UnlockBits(&target);
    if (status != Gdiplus::Ok) throw Exception(L"Picture cannot be decoded");
    return owned;
}

TPictureSlot Decode(const std::string& data)
{
    auto picture = std::make_unique<TPicture>();
    const auto stream = MemoryStream(data);
    Bitmap decoded(stream.Get(), FALSE);
    if (decoded.GetLastStatus() != Gdiplus::Ok) return picture;  // 0 x 0, no pixels
    const UINT width = decoded.GetWidth();
    const UINT height = decoded.GetHeight();
    if (width == 0 || height == 0) return picture;
    try {
        picture->Bits = OwnedCopy(decoded, width, height);
    } catch (const Exception&) {
        return std::make_unique<TPicture>();
    }
    picture->Width = width;
    picture->Height = height;
    picture->DpiX = decoded.GetHorizontalResolution();
    picture->DpiY = decoded.GetVerticalResolution();
    picture->Bits->SetResolution(picture->DpiX, picture->DpiY);
    return picture;
}

// The part of a source rectangle that lies inside the picture, with the
// destination cut by the same amounts (the draws here are all 1:1).
bool ClipToPicture(RectF& dest, RectF& source, UINT width, UINT height)
{
    const REAL left = std::max<REAL>(0.0f, source.X);
    const REAL top = std::max<REAL>(0.0f, source.Y);
    const REAL right = std::min<REAL>(static_cast<REAL>(width), source.X + source.Width);
    const REAL bottom = std::min<REAL>(static_cast<REAL>(height), source.Y + source.Height);
    if (!(right > left) || !(bottom > top)) return false;
    dest.X += left - source.X;
    dest.Y += top - source.Y;
    dest.Width = right - left;
    dest.Height = bottom - top;
    source = RectF(left, top, right - left, bottom - top);
    return true;
}

// A picture file read once: the decoded picture, as LoadPictureFile answers it, and what keeps
// the meter from drawing it, as SkinPictureFault words it ("is missing", "cannot be read: ...",
// "is refused: ...", "cannot be decoded"); empty when it can be drawn. Held: the file could not
// be read because another program still held it when the wait for it ended.
struct TPictureRead {
    TPictureSlot Picture;
    std::wstring Fault;
    bool Held = false;
};

TPictureRead ReadPicture(const std::wstring& path, DWORD heldWaitMilliseconds = HeldFileWaitMilliseconds)
{
    TPictureRead read;
    std::optional<std::string> bytes;
    try {
        bytes = ReadFileBytesIfExists(path, PictureFileShare, 0x7FFFFFFF, heldWaitMilliseconds);
    } catch (const std::exception& e) {
        read.Fault = L"cannot be read: " + ExceptionMessage(e);
        read.Held = dynamic_cast<const EFileHeld*>(&e) != nullptr;
        return read;
    }
    if (!bytes) {
        read.Fault = L"is missing";
        return read;
    }
    try {
        const TPngDecoderInput input = PngForDecoder(*bytes);
        if (!input.Fault.empty()) {
            Logger().Error(L"Error LoadImage: " + PngRefusalText(path, input.Fault));
            read.Fault = L"is refused: " + input.Fault;
            return read;
        }
        read.Picture = Decode(input.Bytes);
    } catch (const std::exception&) {
        read.Picture.reset();
    }
    if (!Drawable(read.Picture.get())) read.Fault = L"cannot be decoded";
    return read;
}

// A drawable picture's pixels in a picture of their own.
TPictureSlot CopyPicture(const TPicture& source)
{
    auto copy = std::make_unique<TPicture>();
    copy->Bits = OwnedCopy(*source.Bits, source.Width, source.Height);
    copy->Width = source.Width;
    copy->Height = source.Height;
    copy->DpiX = source.DpiX;
    copy->DpiY = source.DpiY;
    copy->Bits->SetResolution(copy->DpiX, copy->DpiY);
    return copy;
}

}  // namespace

Gdiplus::Rect WholePixels(const RectF& rect)
{
    auto whole = [](REAL value) -> INT {
        if (!std::isfinite(value)) return 0;
        return static_cast<INT>(std::clamp(std::trunc(static_cast<double>(value)),
                                           static_cast<double>(std::numeric_limits<INT>::min()),
                                           static_cast<double>(std::numeric_limits<INT>::max())));
    };
    return Gdiplus::Rect(whole(rect.X), whole(rect.Y), whole(rect.Width), whole(rect.Height));
}

void DrawPictureCut(Graphics& g, const TPicture& picture, TChannelCut cut, Gdiplus::ImageAttributes* attributes)
{
    if (!cut.Draw || !ClipToPicture(cut.Dest, cut.Source, picture.Width, picture.Height)) return;
    if (cut.WholeNumbers) {
        const Gdiplus::Rect source = WholePixels(cut.Source);
        g.DrawImage(picture.Bits.get(), WholePixels(cut.Dest), source.X, source.Y, source.Width, source.Height,
                    Gdiplus::UnitPixel, attributes);
        return;
    }
    // The overload with separate REAL source values keeps sub-pixel cuts.
    g.DrawImage(picture.Bits.get(), cut.Dest, cut.Source.X, cut.Source.Y, cut.Source.Width, cut.Source.Height,
                Gdiplus::UnitPixel, attributes);
}

namespace {

// A position plus a picture size, summed in 64 bits: skin values may lie near the ends of the
// 32-bit range.
REAL Sum(std::int32_t position, UINT size)
{
    return static_cast<REAL>(static_cast<std::int64_t>(position) + static_cast<std::int64_t>(size));
}

TChannelCut BarCut(bool horizontal, std::int32_t max, int percent, bool invert, TPoint pos, UINT width, UINT height)
{
    const REAL length = static_cast<REAL>(horizontal ? width : height);
    const REAL step = static_cast<REAL>(static_cast<double>(length) / max);
    const REAL drawn = static_cast<REAL>(static_cast<double>(step) * LevelSteps(max, percent));
    TChannelCut cut;
    if (!std::isfinite(drawn)) return cut;
    cut.Draw = true;
    const REAL w = static_cast<REAL>(width);
    const REAL h = static_cast<REAL>(height);
    if (horizontal && !invert) {
        cut.Dest = RectF(static_cast<REAL>(pos.X), static_cast<REAL>(pos.Y), drawn, h);
        cut.Source = RectF(0.0f, 0.0f, drawn, h);
    } else if (horizontal) {
        cut.Dest = RectF(Sum(pos.X, width) - drawn, static_cast<REAL>(pos.Y), w, h);
        cut.Source = RectF(w - drawn, 0.0f, w, h);
    } else if (!invert) {
        cut.Dest = RectF(static_cast<REAL>(pos.X), static_cast<REAL>(pos.Y), w, drawn);
        cut.Source = RectF(0.0f, 0.0f, w, drawn);
    } else {
        cut.Dest = RectF(static_cast<REAL>(pos.X), Sum(pos.Y, height) - drawn, w, h);
        cut.Source = RectF(0.0f, h - drawn, w, h);
    }
    return cut;
}

TChannelCut StripCut(bool right, std::int32_t max, int percent, TPoint pos, UINT width, UINT height)
{
    const std::int64_t frames = std::int64_t{max} + 1;
    const int frame = RoundHalfEven(static_cast<double>(right ? width : height) / static_cast<double>(frames));
    const int steps = LevelSteps(max, percent);
    TChannelCut cut;
    cut.Draw = true;
    cut.WholeNumbers = true;
    const REAL x = static_cast<REAL>(pos.X);
    const REAL y = static_cast<REAL>(pos.Y);
    const REAL offset = static_cast<REAL>(static_cast<long long>(frame) * steps);
    if (right) {
        cut.Dest = RectF(x, y, static_cast<REAL>(frame), static_cast<REAL>(height));
        cut.Source = RectF(offset, 0.0f, static_cast<REAL>(frame), static_cast<REAL>(height));
    } else {
        cut.Dest = RectF(x, y, static_cast<REAL>(width), static_cast<REAL>(frame));
        cut.Source = RectF(0.0f, offset, static_cast<REAL>(width), static_cast<REAL>(frame));
    }
    return cut;
}

std::unique_ptr<Bitmap> EmptyPictureLike(const TPicture& background)
{
    auto picture = std::make_unique<Bitmap>(static_cast<INT>(background.Width), static_cast<INT>(background.Height),
                                            PixelFormat32bppARGB);
    if (picture->GetLastStatus() != Gdiplus::Ok) throw Exception(L"Out of memory");
    picture->SetResolution(background.DpiX, background.DpiY);
    return picture;
}

}  // namespace

TPictureSlot LoadPictureFile(const std::wstring& path) { return ReadPicture(path).Picture; }

TPictureSlot MakePicture(UINT width, UINT height, Gdiplus::ARGB colour)
{
    auto picture = std::make_unique<TPicture>();
    if (width == 0 || height == 0) return picture;
    picture->Bits = std::make_unique<Bitmap>(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
    if (picture->Bits->GetLastStatus() != Gdiplus::Ok) throw Exception(L"Out of memory");
    Graphics g(picture->Bits.get());
    g.Clear(Gdiplus::Color(colour));
    picture->Width = width;
    picture->Height = height;
    return picture;
}

namespace {

// The file a channel's level picture comes from.
std::wstring LevelPictureName(const std::wstring& folder, const wchar_t* own)
{
    return FileExists(folder + own) ? own : L"meter_all.png";
}

// The pictures the meter cannot do without, each file read and decoded once, up to the first
// that it cannot draw: that picture's name (as MissingSkinPicture gives it) and what is wrong
// with it, both empty when every one is there, and whether another program holds it. A level
// picture both channels share is read for the left one only, and the right one is left empty.
struct TNeededPictures {
    TPictureSlot Background;
    TPictureSlot MeterLeft;
    TPictureSlot MeterRight;
    std::wstring Name;
    std::wstring Fault;
    bool Held = false;
};

TNeededPictures ReadNeededPictures(const std::wstring& folder, DWORD heldWaitMilliseconds = HeldFileWaitMilliseconds)
{
    TNeededPictures needed;
    TPictureRead back = ReadPicture(folder + L"back.png", heldWaitMilliseconds);
    if (!back.Fault.empty()) {
        needed.Name = L"back.png";
        needed.Fault = std::move(back.Fault);
        needed.Held = back.Held;
        return needed;
    }
    needed.Background = std::move(back.Picture);
    std::wstring leftName;
    for (const wchar_t* own : {L"meter_left.png", L"meter_right.png"}) {
        const std::wstring name = LevelPictureName(folder, own);
        if (name == leftName) continue;
        TPictureRead level = ReadPicture(folder + name, heldWaitMilliseconds);
        if (!level.Fault.empty()) {
            // Without its own picture and the shared one, a channel names its own.
            needed.Name = FileExists(folder + name) ? name : own;
            needed.Fault = std::move(level.Fault);
            needed.Held = level.Held;
            return needed;
        }
        (leftName.empty() ? needed.MeterLeft : needed.MeterRight) = std::move(level.Picture);
        if (leftName.empty()) leftName = name;
    }
    return needed;
}

std::wstring PictureFaultText(const std::wstring& name, const std::wstring& fault)
{
    return name.empty() ? std::wstring() : L"the meter picture \"" + name + L"\" " + fault;
}

std::wstring PictureFaultText(const TNeededPictures& needed) { return PictureFaultText(needed.Name, needed.Fault); }

// An overlay the meter draws when its file is there: none when it is missing or does not decode,
// as it may be left out; raises EFileHeld when another program holds it, so that the skin is not
// shown without it.
TPictureSlot ReadOverlay(const std::wstring& folder, const wchar_t* name, DWORD heldWaitMilliseconds)
{
    TPictureRead read = ReadPicture(folder + name, heldWaitMilliseconds);
    if (read.Held) throw EFileHeld(PictureFaultText(name, read.Fault));
    return std::move(read.Picture);
}

}  // namespace

TSkinPictures LoadSkinPictures(const std::wstring& folder)
{
    auto level = [&](const wchar_t* own) { return LoadPictureFile(folder + LevelPictureName(folder, own)); };
    TSkinPictures pictures;
    pictures.Background = LoadPictureFile(folder + L"back.png");
    pictures.MeterLeft = level(L"meter_left.png");
    pictures.MeterRight = level(L"meter_right.png");
    pictures.Glass = LoadPictureFile(folder + L"glass.png");
    pictures.Gloss = LoadPictureFile(folder + L"gloss.png");
    return pictures;
}

TSkinPictures LoadDrawableSkinPictures(const std::wstring& folder, DWORD heldWaitMilliseconds)
{
    TNeededPictures needed = ReadNeededPictures(folder, heldWaitMilliseconds);
    if (needed.Held) throw EFileHeld(PictureFaultText(needed));
    if (!needed.Name.empty()) throw Exception(PictureFaultText(needed));
    TSkinPictures pictures;
    pictures.Background = std::move(needed.Background);
    pictures.MeterRight = needed.MeterRight ? std::move(needed.MeterRight) : CopyPicture(*needed.MeterLeft);
    pictures.MeterLeft = std::move(needed.MeterLeft);
    pictures.Glass = ReadOverlay(folder, L"glass.png", heldWaitMilliseconds);
    pictures.Gloss = ReadOverlay(folder, L"gloss.png", heldWaitMilliseconds);
    return pictures;
}

std::vector<std::wstring> DrawableSkinPictureFiles(const std::wstring& folder)
{
    std::vector<std::wstring> files{L"back.png", LevelPictureName(folder, L"meter_left.png")};
    if (std::wstring right = LevelPictureName(folder, L"meter_right.png"); right != files.back())
        files.push_back(std::move(right));
    files.insert(files.end(), {L"glass.png", L"gloss.png"});
    return files;
}

std::wstring MissingSkinPicture(const std::wstring& folder) { return ReadNeededPictures(folder).Name; }

std::wstring SkinPictureFault(const std::wstring& folder) { return PictureFaultText(ReadNeededPictures(folder)); }

TPeakMeterDrawState SkinDrawState(const TOSDPeakMeterOptions& peak)
{
    TPeakMeterDrawState state;
    state.Orientation = peak.Orientation;
    state.Style = peak.Style;
    state.Max = peak.Max;
    state.LeftPos = peak.LeftPos;
    state.RightPos = peak.RightPos;
    state.LeftInvert = peak.LeftInvert;
    state.RightInvert = peak.RightInvert;
    return state;
}

int LevelSteps(std::int32_t max, int percent) { return RoundHalfEven((max / 100.0) * percent); }

TChannelCut ComputeChannelCut(TOSDOrientation orientation, std::int32_t max, int percent, bool invert, TPoint pos,
                              UINT width, UINT height)
{
    switch (orientation) {
    case ooHorizontal: return BarCut(true, max, percent, invert, pos, width, height);
    case ooVertical: return BarCut(false, max, percent, invert, pos, width, height);
    case ooBitStripRight: return StripCut(true, max, percent, pos, width, height);
    case ooBitStripBottom: return StripCut(false, max, percent, pos, width, height);
    default: return TChannelCut{};
    }
}

void DrawPeakMeter(Graphics& g, const TPicture* left, const TPicture* right, const TPeakMeterDrawState& state)
{
    if (!left || !right) return;
    if (Drawable(left))
        DrawPictureCut(g, *left,
                    ComputeChannelCut(state.Orientation, state.Max, state.LeftPercent, state.LeftInvert, state.LeftPos,
                                      left->Width, left->Height),
                    state.Attributes);
    if (state.Style == omsStereo && Drawable(right))
        DrawPictureCut(g, *right,
                    ComputeChannelCut(state.Orientation, state.Max, state.RightPercent, state.RightInvert,
                                      state.RightPos, right->Width, right->Height),
                    state.Attributes);
}

void DrawOverlay(Graphics& g, const TPicture* picture)
{
    if (!Drawable(picture)) return;
    const Gdiplus::Rect whole(0, 0, static_cast<INT>(picture->Width), static_cast<INT>(picture->Height));
    g.DrawImage(picture->Bits.get(), whole, 0, 0, whole.Width, whole.Height, Gdiplus::UnitPixel);
}

std::unique_ptr<Bitmap> ComposeAudioMeter(const TAudioMeterPictures& pictures, const TPeakMeterDrawState& state)
{
    if (!Drawable(pictures.Background)) return nullptr;
    auto composed = EmptyPictureLike(*pictures.Background);
    {
        Graphics g(composed.get());
        DrawOverlay(g, pictures.Background);
        DrawPeakMeter(g, pictures.MeterLeft, pictures.MeterRight, state);
        DrawOverlay(g, pictures.Glass);
        DrawOverlay(g, pictures.Gloss);
    }
    return composed;
}

std::unique_ptr<Bitmap> ComposeClear(const TPicture* background)
{
    if (!Drawable(background)) return nullptr;
    return EmptyPictureLike(*background);
}

// A skin gives its tint as "#AARRGGBB" (read by HexToARGB) or as a whole
// number; either way red sits in bits 16 to 23, as in every ARGB value of a
// skin, so that is where the matrix takes red from and "#FFFF0000" tints red.
// Exchanging red and blue first (SwapRedBlue) and then taking red from the low
// byte is the same reading; exchanging them and still taking red from bits 16
// to 23 would turn a red tint blue.
TColorMatrixValues BuildColorMatrix(std::uint32_t colour)
{
    TColorMatrixValues matrix{};
    matrix[0][0] = static_cast<float>(((colour >> 16) & 255) / 255.0 * 1.1);
    matrix[1][1] = static_cast<float>(((colour >> 8) & 255) / 255.0 * 1.1);
    matrix[2][2] = static_cast<float>((colour & 255) / 255.0 * 1.1);
    matrix[3][3] = 1.0f;
    matrix[4][4] = 1.0f;
    return matrix;
}

TScreenTraits ReadScreenTraits()
{
    WindowDC screen(nullptr);
    if (!screen.get()) return TScreenTraits{};
    return TScreenTraits{GetDeviceCaps(screen.get(), BITSPIXEL), GetDeviceCaps(screen.get(), LOGPIXELSX)};
}

TLayeredSurface::~TLayeredSurface() { Release(); }

void TLayeredSurface::Release()
{
    if (FDC && FPrevious) SelectObject(FDC.get(), FPrevious);
    FPrevious = nullptr;
    FDIB.reset();
    FDC.reset();
    FBits = nullptr;
    FWidth = 0;
    FHeight = 0;
}

std::uint32_t* TLayeredSurface::Pixels(int width, int height)
{
    if (width <= 0 || height <= 0) throw Exception(L"Cannot create the layered surface");
    if (width != FWidth || height != FHeight) {
        Release();
        WindowDC screen(nullptr);
        FDC.reset(CreateCompatibleDC(screen.get()));
        FDIB = CreateArgbSection(screen.get(), width, height, &FBits);
        if (!FDC || !FDIB || !FBits) {
            Release();
            throw Exception(L"Cannot create the layered surface");
        }
        FPrevious = SelectObject(FDC.get(), FDIB.get());
        FWidth = width;
        FHeight = height;
    }
    GdiFlush();  // GDI is done with the pixels before they are written
    return static_cast<std::uint32_t*>(FBits);
}

// GDI+ converts the picture straight into the target memory, which has the
// layout of a top-down 32-bit PARGB bitmap (cheaper than drawing through a
// Graphics on a wrapping Bitmap, with the same bytes).
void CopyPremultiplied(Bitmap& picture, std::uint32_t* target)
{
    const int width = static_cast<int>(picture.GetWidth());
    const int height = static_cast<int>(picture.GetHeight());
    Gdiplus::BitmapData data{};
    data.Width = static_cast<UINT>(width);
    data.Height = static_cast<UINT>(height);
    data.Stride = width * 4;
    data.PixelFormat = PixelFormat32bppPARGB;
    data.Scan0 = target;
    const Gdiplus::Rect whole(0, 0, width, height);
    if (picture.LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                         PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
        throw Exception(L"Cannot convert the meter picture for the layered window");
    picture.UnlockBits(&data);
}

void TLayeredSurface::Fill(Bitmap& picture)
{
    CopyPremultiplied(picture, Pixels(static_cast<int>(picture.GetWidth()), static_cast<int>(picture.GetHeight())));
}

namespace {
std::atomic<unsigned long long> PushCount{0};
}

unsigned long long LayeredPushCount() { return PushCount.load(); }

void TLayeredSurface::Push(HWND window, BYTE alpha, int bitsPerPixel) const
{
    if (!window || !FBits) return;
    GdiFlush();
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (!(style & WS_EX_LAYERED)) SetWindowLongPtrW(window, GWL_EXSTYLE, style | WS_EX_LAYERED);

    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    const DWORD flags = bitsPerPixel < 32 ? ULW_COLORKEY : ULW_ALPHA;
    SIZE size{FWidth, FHeight};
    POINT origin{0, 0};
    UpdateLayeredWindow(window, nullptr, nullptr, &size, FDC.get(), &origin, LayeredColorKey, &blend, flags);
    ++PushCount;
}

std::unique_ptr<Bitmap> TLayeredSurface::Picture() const
{
    if (!FBits) return nullptr;
    auto picture = std::make_unique<Bitmap>(FWidth, FHeight, PixelFormat32bppPARGB);
    const Gdiplus::Rect whole(0, 0, FWidth, FHeight);
    Gdiplus::BitmapData target{};
    if (picture->GetLastStatus() != Gdiplus::Ok ||
        picture->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &target) != Gdiplus::Ok)
        throw Exception(L"Out of memory");
    GdiFlush();
    for (int y = 0; y < FHeight; ++y)
        std::memcpy(static_cast<BYTE*>(target.Scan0) + static_cast<std::ptrdiff_t>(y) * target.Stride,
                    static_cast<const BYTE*>(FBits) + static_cast<std::size_t>(y) * FWidth * 4,
                    static_cast<std::size_t>(FWidth) * 4);
    picture->UnlockBits(&target);
    return picture;
}

void PushLayered(HWND window, BYTE alpha, Bitmap& picture)
{
    if (!window || picture.GetWidth() == 0 || picture.GetHeight() == 0) return;
    TLayeredSurface surface;
    surface.Fill(picture);
    surface.Push(window, alpha, ReadScreenTraits().BitsPerPixel);
}
