#pragma once
// Meter skins of known sizes and colours written by the tests: solid pictures,
// so that a bar's length can be read back pixel by pixel. GDI+ must be running.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr Gdiplus::ARGB SkinBlue = 0xFF0000FF;
inline constexpr Gdiplus::ARGB SkinRed = 0xFFFF0000;

// A 120 x 40 blue background and a red 100 x 10 level picture for each
// channel, at (10, 5) and (10, 25), cut horizontally with 100 steps: a level
// of n percent is a red bar n pixels long.
struct SkinFixture {
    int Width = 120;
    int Height = 40;
    Gdiplus::ARGB Background = SkinBlue;
    int MeterWidth = 100;
    int MeterHeight = 10;
    Gdiplus::ARGB Level = SkinRed;
    int MeterMax = 100;
    POINT LeftPos{10, 5};
    POINT RightPos{10, 25};
    std::wstring Style = L"Stereo";
    std::wstring Author = L"Test author";
    std::wstring WebSite = L"https://example.org/";
    bool Preview = true;  // "preview.png" for the catalogue
};

// Reading the fixture's bars back from the screen.
COLORREF ScreenPixel(int x, int y);
bool IsRed(COLORREF c);
bool IsBlue(COLORREF c);
// The length of the red bar that starts at (x, y) of the screen.
int BarLength(int x, int y);

// A solid PNG picture.
void WriteSolidPng(const std::wstring& path, int width, int height, Gdiplus::ARGB colour);
// The bytes of a solid PNG picture, as the platform's encoder writes it.
std::string SolidPngBytes(int width, int height, Gdiplus::ARGB colour);
// A PNG with its picture header changed to claim another size (checksum kept right).
std::string WithPictureSize(std::string png, std::uint32_t width, std::uint32_t height);
// A PNG with `count` chunks of a type and `length` bytes each put after its picture header.
std::string WithChunks(std::string png, const char* type, std::size_t length, std::size_t count = 1);

// The signature and picture header of a PNG followed by its end chunk: the
// structure of a picture without its data.
std::string HeaderAndEnd(const std::string& png);
// A PNG of that size whose chunks are all sound but whose picture data is no zlib
// stream: it passes the structure check and fails to decode.
std::string UndecodablePngBytes(int width, int height);

// A chunk of a type and data, with its length and checksum.
std::string Chunk(const char* type, const std::string& data);
// Data as a zlib stream of stored (uncompressed) blocks, as any PNG writer may write it.
std::string StoredZlib(const std::string& raw);
// What a picture header says (bit depths of 8 and 16 only).
struct PngLayout {
    std::uint32_t Width = 1, Height = 1;
    int BitDepth = 8;
    int ColourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool Interlaced = false;
};
// The picture's lines without filtering (the seven passes one after another when
// interlaced), each pixel's bytes from the function.
std::string Scanlines(const PngLayout& layout, const std::function<std::string(std::uint32_t, std::uint32_t)>& pixel);
// A PNG file: its header, the chunks `before`, the lines stored in picture data chunks
// of at most `split` bytes each, the chunks `after`, the end.
std::string MakePng(const PngLayout& layout, const std::string& raw, const std::string& before = {},
                    const std::string& after = {}, std::size_t split = 1 << 20);

// Small PNG files, each sound but for one thing, that must be refused before
// they are decoded: a text chunk cut off by the end of the file, a picture of
// 100000 x 3000 pixels, a picture data chunk whose checksum does not match, a
// critical chunk of a type no decoder knows.
struct HostilePng {
    const char* Name;
    std::string Bytes;
};
std::vector<HostilePng> HostilePngs();

// Writes the skin into Folder (created when missing; ending in a backslash).
void WriteSkin(const std::wstring& folder, const SkinFixture& skin = {});

}  // namespace testing_support
