#include "support/PngStructure.h"

#include <cstring>

namespace {

constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Length, type and checksum around a chunk's data.
constexpr std::size_t ChunkFrame = 12;
constexpr std::size_t IhdrLength = 13;
constexpr std::uint32_t LargestChunk = 0x7FFFFFFF;

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A chunk type as text; anything but a printable ASCII character shows as "?".
std::wstring TypeText(std::string_view type)
{
    std::wstring text;
    for (const char c : type) text += c >= 0x20 && c < 0x7F ? static_cast<wchar_t>(c) : L'?';
    return text;
}

// An ancillary chunk's type starts with a lower-case letter (bit 5 of its first byte).
bool Ancillary(std::string_view type) { return (static_cast<unsigned char>(type[0]) & 0x20) != 0; }

}  // namespace

std::wstring PngStructureFault(std::string_view bytes)
{
    if (bytes.size() < sizeof Signature || std::memcmp(bytes.data(), Signature, sizeof Signature) != 0)
        return L"it is not a PNG file";
    std::size_t at = sizeof Signature;
    for (std::size_t count = 0; at < bytes.size(); ++count) {
        if (bytes.size() - at < ChunkFrame) return L"a chunk runs past the end of the file";
        const std::uint32_t length = BigEndian32(bytes, at);
        if (length > LargestChunk || length > bytes.size() - at - ChunkFrame)
            return L"a chunk runs past the end of the file";
        if (count == MaxPngChunks) return L"it has more than " + std::to_wstring(MaxPngChunks) + L" chunks";
        const std::string_view type = bytes.substr(at + 4, 4);
        if (count == 0) {
            if (type != "IHDR" || length != IhdrLength) return L"it does not start with a picture header";
            const std::uint32_t width = BigEndian32(bytes, at + 8);
            const std::uint32_t height = BigEndian32(bytes, at + 12);
            if (width > MaxPngSide || height > MaxPngSide || std::uint64_t{width} * height > MaxPngPixels)
                return L"the picture is " + std::to_wstring(width) + L" x " + std::to_wstring(height) + L" pixels";
        }
        if (Ancillary(type) && length > MaxPngAncillaryBytes)
            return L"its chunk \"" + TypeText(type) + L"\" holds " + std::to_wstring(length) + L" bytes";
        if (type == "IEND") return {};
        at += ChunkFrame + length;
    }
    if (at == sizeof Signature) return L"it does not start with a picture header";
    return {};
}

std::wstring PngRefusal(std::string_view bytes, const std::wstring& fileName)
{
    const std::wstring fault = PngStructureFault(bytes);
    return fault.empty() ? fault : L"The picture \"" + fileName + L"\" is refused: " + fault;
}
