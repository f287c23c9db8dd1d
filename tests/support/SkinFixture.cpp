/*
 * Writes the skins and PNG files the tests give the program. Solid pictures are encoded through
 * GDI+, while hand-built PNGs are put together chunk by chunk around a stored zlib stream, so a
 * test decides every byte. The damaged files start from a sound encoded picture and change one
 * thing at fixed offsets after the signature and picture header. The screen helpers read single
 * pixels back, so a bar is measured in red pixels.
 */
#include "support/SkinFixture.h"

#include <algorithm>
#include <stdexcept>

#include <wrl/client.h>

#include "meter/MeterPicture.h"
#include "support/TestSupport.h"

namespace testing_support {

namespace {
const CLSID PngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

std::string Utf8(const std::wstring& text)
{
    // The size asked for includes the terminating null, which the string's length leaves out.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring Position(const wchar_t* element, POINT pos)
{
    return std::wstring(L"<") + element + L"><X>" + std::to_wstring(pos.x) + L"</X><Y>" + std::to_wstring(pos.y) +
           L"</Y></" + element + L">";
}
}  // namespace

COLORREF ScreenPixel(int x, int y)
{
    const HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return pixel;
}

bool IsRed(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 50 && GetBValue(c) < 50; }
bool IsBlue(COLORREF c) { return GetRValue(c) < 50 && GetGValue(c) < 50 && GetBValue(c) > 200; }

// Counts red pixels rightwards from (x, y) and stops at the first other colour or at 200, so a
// longer bar reads as 200.
int BarLength(int x, int y)
{
    int length = 0;
    while (length < 200 && IsRed(ScreenPixel(x + length, y))) ++length;
    return length;
}

void WriteSolidPng(const std::wstring& path, int width, int height, Gdiplus::ARGB colour)
{
    const TPictureSlot picture = MakePicture(static_cast<UINT>(width), static_cast<UINT>(height), colour);
    if (!picture || picture->Bits->Save(path.c_str(), &PngEncoder, nullptr) != Gdiplus::Ok)
        throw std::runtime_error("cannot write a test picture");
}

std::string SolidPngBytes(int width, int height, Gdiplus::ARGB colour)
{
    const TPictureSlot picture = MakePicture(static_cast<UINT>(width), static_cast<UINT>(height), colour);
    Microsoft::WRL::ComPtr<IStream> stream;
    HGLOBAL memory = nullptr;
    STATSTG stat{};
    if (!picture || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ||
        picture->Bits->Save(stream.Get(), &PngEncoder, nullptr) != Gdiplus::Ok ||
        FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream.Get(), &memory)))
        throw std::runtime_error("cannot encode a test picture");
    // The stream's memory block may be larger than what was written, so only the size reported by
    // Stat is copied.
    const void* bytes = GlobalLock(memory);
    std::string png(static_cast<const char*>(bytes), static_cast<std::size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
    return png;
}

namespace {

// Signature, then the picture header's length, type, 13 bytes of data and checksum.
constexpr std::size_t HeaderData = 16;
// The first 8 bytes are the signature, then the header's length, type, 13 data bytes and checksum:
// 8 + 4 + 4 + 13 + 4 = 33, the offset of the next chunk.
constexpr std::size_t AfterHeader = 33;
// The end chunk carries no data: its length, type and checksum are 4 bytes each.
constexpr std::size_t EndChunk = 12;

std::string BigEndian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// The PNG checksum (CRC-32) of a chunk's type and data, from the system's own routine.
std::uint32_t ChunkCrc(const std::string& typeAndData)
{
    using Crc32 = DWORD(WINAPI*)(DWORD, const BYTE*, INT);
    // Looked up once per process; when the export is missing, every call throws.
    static const auto crc = reinterpret_cast<Crc32>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlComputeCrc32")));
    if (!crc) throw std::runtime_error("no RtlComputeCrc32");
    return crc(0, reinterpret_cast<const BYTE*>(typeAndData.data()), static_cast<INT>(typeAndData.size()));
}

}  // namespace

std::string Chunk(const char* type, const std::string& data)
{
    const std::string body = std::string(type, 4) + data;
    // The length counts the data alone, while the checksum covers type and data, so a chunk
    // without data is 12 bytes.
    return BigEndian(static_cast<std::uint32_t>(data.size())) + body + BigEndian(ChunkCrc(body));
}

std::string StoredZlib(const std::string& raw)
{
    // The stream starts with the two zlib header bytes, followed by stored deflate blocks of at
    // most 65,535 bytes each.
    std::string stream = "\x78\x01";
    std::size_t at = 0;
    // A do loop, so empty data still gets one last block of length 0.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        stream += static_cast<char>(last ? 1 : 0);
        // The block length is written little endian and then its ones' complement, so 5 gives 05
        // 00 FA FF.
        stream += {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
                   static_cast<char>(~length & 0xFF), static_cast<char>((~length >> 8) & 0xFF)};
        stream.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    // The stream ends with the Adler-32 checksum of the raw data, most significant byte first.
    std::uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return stream + BigEndian((b << 16) | a);
}

std::string Scanlines(const PngLayout& layout, const std::function<std::string(std::uint32_t, std::uint32_t)>& pixel)
{
    struct Pass {
        std::uint32_t x, y, dx, dy;
    };
    // An interlaced picture takes the seven Adam7 passes, each a start and a step in x and y. A
    // plain picture is one pass over every pixel.
    const std::vector<Pass> passes = layout.Interlaced
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    std::string raw;
    for (const Pass& pass : passes) {
        // A 1 x 1 interlaced picture keeps only the first pass.
        if (pass.x >= layout.Width || pass.y >= layout.Height) continue;  // an empty pass has no lines
        for (std::uint32_t y = pass.y; y < layout.Height; y += pass.dy) {
            // Filter type 0, so the pixel bytes follow unchanged.
            raw += '\0';  // no filter
            for (std::uint32_t x = pass.x; x < layout.Width; x += pass.dx) raw += pixel(x, y);
        }
    }
    return raw;
}

std::string MakePng(const PngLayout& layout, const std::string& raw, const std::string& before,
                    const std::string& after, std::size_t split)
{
    // Compression and filter method are both written as 0, and interlace as 1 for Adam7.
    const std::string header = BigEndian(layout.Width) + BigEndian(layout.Height) +
                               static_cast<char>(layout.BitDepth) + static_cast<char>(layout.ColourType) + '\0' +
                               '\0' + static_cast<char>(layout.Interlaced ? 1 : 0);
    std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", header) + before;
    const std::string data = StoredZlib(raw);
    // The zlib stream is cut at arbitrary bytes into chunks of `split` bytes, the last one
    // shorter, which a decoder must join again.
    for (std::size_t at = 0; at < data.size(); at += split) png += Chunk("IDAT", data.substr(at, split));
    return png + after + Chunk("IEND", "");
}

std::string WithPictureSize(std::string png, std::uint32_t width, std::uint32_t height)
{
    png.replace(HeaderData, 8, BigEndian(width) + BigEndian(height));
    // The header's checksum is recomputed over its type and 13 data bytes (the 17 bytes from
    // offset 12) and written at offset 29, before the next chunk.
    png.replace(AfterHeader - 4, 4, BigEndian(ChunkCrc(png.substr(HeaderData - 4, 17))));
    return png;
}

std::string WithChunks(std::string png, const char* type, std::size_t length, std::size_t count)
{
    // Each chunk holds `length` bytes of 'a' with a right checksum, so only its type or count is
    // out of the ordinary.
    const std::string chunk = Chunk(type, std::string(length, 'a'));
    std::string chunks;
    for (std::size_t i = 0; i < count; ++i) chunks += chunk;
    return png.insert(AfterHeader, chunks);
}

std::string HeaderAndEnd(const std::string& png) { return png.substr(0, AfterHeader) + Chunk("IEND", ""); }

std::string UndecodablePngBytes(int width, int height)
{
    // The checksum of the data chunk is right, so only decoding its contents fails.
    return SolidPngBytes(width, height, SkinBlue).substr(0, AfterHeader) + Chunk("IDAT", std::string(16, '\x7f')) +
           Chunk("IEND", "");
}

std::vector<HostilePng> HostilePngs()
{
    const std::string sound = SolidPngBytes(3, 3, SkinBlue);
    // In place of the end chunk, a text chunk that declares 61 bytes and ends after 4, where the file ends.
    const std::string cut = sound.substr(0, sound.size() - EndChunk) + BigEndian(61) + "tEXt" + "abcd";
    // The picture data's checksum (the four bytes before the end chunk) with one bit changed.
    std::string badChecksum = sound;
    // This relies on the encoder's picture data being the last chunk before the end chunk; its
    // checksum's last byte lies 13 bytes from the file's end.
    badChecksum[sound.size() - EndChunk - 1] ^= 1;
    return {
        {"TruncatedChunk", cut},
        {"HugePicture", WithPictureSize(sound, 100000, 3000)},
        {"BadChecksum", badChecksum},
        {"UnknownCriticalChunk", WithChunks(sound, "QRST", 4)},
    };
}

void WriteSkin(const std::wstring& folder, const SkinFixture& skin)
{
    // An existing folder makes this call fail, which is ignored.
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteSolidPng(folder + L"back.png", skin.Width, skin.Height, skin.Background);
    WriteSolidPng(folder + L"meter_left.png", skin.MeterWidth, skin.MeterHeight, skin.Level);
    // Both channels take the same level picture.
    WriteSolidPng(folder + L"meter_right.png", skin.MeterWidth, skin.MeterHeight, skin.Level);
    if (skin.Preview) WriteSolidPng(folder + L"preview.png", 94, 56, skin.Background);
    const std::wstring description =
        L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Skin><Info><Author>" + skin.Author + L"</Author><WebSite>" +
        skin.WebSite + L"</WebSite></Info><PeakMeter><METERMAX>" + std::to_wstring(skin.MeterMax) +
        L"</METERMAX><METERORIENTATION>Horizontal</METERORIENTATION><METERSTYLE>" + skin.Style +
        L"</METERSTYLE>" + Position(L"METERLEFTPOSITION", skin.LeftPos) +
        Position(L"METERRIGHTPOSITION", skin.RightPos) + L"</PeakMeter></Skin>\r\n";
    // Written as UTF-8 without a byte order mark, as its declaration says.
    WriteFileBytes(folder + L"skin.xml", Utf8(description));
}

}  // namespace testing_support
