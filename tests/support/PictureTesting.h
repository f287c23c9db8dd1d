#pragma once
// For tests that read composed pictures back: a suite that keeps GDI+ running
// while its tests draw, small solid-colour pictures, and reading back where a
// composed picture was drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "meter/MeterPicture.h"

namespace testing_support {

class GdiplusSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { session_ = std::make_unique<TGdiplusSession>(); }
    static void TearDownTestSuite() { session_.reset(); }

    static inline std::unique_ptr<TGdiplusSession> session_;
};

// The pixel's straight (not premultiplied) ARGB value.
inline Gdiplus::ARGB PixelAt(Gdiplus::Bitmap& bitmap, int x, int y)
{
    Gdiplus::Color colour;
    bitmap.GetPixel(x, y, &colour);
    return colour.GetValue();
}

// The folders of the shipped skins in dist/, each with a trailing backslash.
inline std::vector<std::wstring> ShippedSkinFolders()
{
    std::vector<std::wstring> folders;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(BRIMLO_DIST_DIR) / L"Meter Skins"))
        if (entry.is_directory()) folders.push_back(entry.path().wstring() + L"\\");
    return folders;
}

// Every pixel, row by row, for comparing two pictures.
inline std::vector<Gdiplus::ARGB> Pixels(Gdiplus::Bitmap& bitmap)
{
    std::vector<Gdiplus::ARGB> pixels;
    for (UINT y = 0; y < bitmap.GetHeight(); ++y)
        for (UINT x = 0; x < bitmap.GetWidth(); ++x)
            pixels.push_back(PixelAt(bitmap, static_cast<int>(x), static_cast<int>(y)));
    return pixels;
}

// Opaque colours for small solid fixtures, and the transparent one.
constexpr Gdiplus::ARGB Blue = 0xFF0000FF;
constexpr Gdiplus::ARGB Red = 0xFFFF0000;
constexpr Gdiplus::ARGB Green = 0xFF00FF00;
constexpr Gdiplus::ARGB White = 0xFFFFFFFF;
constexpr Gdiplus::ARGB Clear = 0x00000000;

// Writes every pixel of a picture through a function of its position.
template <typename Paint>
TPictureSlot PaintedPicture(UINT width, UINT height, Paint paint)
{
    TPictureSlot picture = MakePicture(width, height, Clear);
    const Gdiplus::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData data{};
    picture->Bits->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data);
    for (UINT y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<Gdiplus::ARGB*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride);
        for (UINT x = 0; x < width; ++x) row[x] = paint(static_cast<int>(x), static_cast<int>(y));
    }
    picture->Bits->UnlockBits(&data);
    return picture;
}

// Red that tells the source column (or row) a pixel came from.
inline TPictureSlot ColumnCoded(UINT width, UINT height)
{
    return PaintedPicture(width, height, [](int x, int) { return 0xFF000000u | (static_cast<unsigned>(x) << 16); });
}
inline TPictureSlot RowCoded(UINT width, UINT height)
{
    return PaintedPicture(width, height, [](int, int y) { return 0xFF000000u | (static_cast<unsigned>(y) << 16); });
}

// A transparent picture with one opaque block.
inline TPictureSlot Block(UINT width, UINT height, RECT block, Gdiplus::ARGB colour)
{
    return PaintedPicture(width, height, [=](int x, int y) {
        return x >= block.left && x < block.right && y >= block.top && y < block.bottom ? colour : Clear;
    });
}

struct Span {
    int first = -1;
    int last = -1;
    friend bool operator==(const Span&, const Span&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Span& span)
{
    return out << "[" << span.first << ", " << span.last << "]";
}

// The first and last pixel along a row (or a column) that differ from the background.
inline Span DrawnSpan(Gdiplus::Bitmap& bitmap, bool alongRow, int fixed, Gdiplus::ARGB background)
{
    Span span;
    const int length = static_cast<int>(alongRow ? bitmap.GetWidth() : bitmap.GetHeight());
    for (int i = 0; i < length; ++i) {
        const Gdiplus::ARGB pixel = alongRow ? PixelAt(bitmap, i, fixed) : PixelAt(bitmap, fixed, i);
        if (pixel == background) continue;
        if (span.first < 0) span.first = i;
        span.last = i;
    }
    return span;
}

}  // namespace testing_support
