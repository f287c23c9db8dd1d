#include "support/PngStructure.h"

#include <array>
#include <cstring>
#include <initializer_list>

namespace {

constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Length, type and checksum around a chunk's data.
constexpr std::size_t ChunkFrame = 12;
constexpr std::size_t IhdrLength = 13;
constexpr std::uint32_t LargestChunk = 0x7FFFFFFF;

// The chunks ahead of the picture data that are handed on, with the most data
// each may hold: a longer one is malformed, and the decoder ignores it.
struct TKeptChunk {
    const char* Type;
    std::uint32_t MaxLength;
};
constexpr TKeptChunk KeptBeforeData[] = {
    {"PLTE", 768}, {"tRNS", 256}, {"gAMA", 4}, {"cHRM", 32}, {"sRGB", 1}, {"pHYs", 9},
};

// The CRC-32 of PNG chunks (polynomial 0xEDB88320), by table.
constexpr std::array<std::uint32_t, 256> CrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

std::uint32_t UpdateCrc(std::uint32_t crc, std::string_view bytes)
{
    for (const char b : bytes) crc = CrcTable[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void AppendBigEndian32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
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

struct TChunk {
    std::string_view Type;
    std::string_view Data;
    std::uint32_t Crc = 0;  // as the file states it
    bool CrcMatches() const { return UpdateCrc(UpdateCrc(0xFFFFFFFFu, Type), Data) == ~Crc; }
};

// Walks the chunks; with a target, builds the copy for the decoder in it.
std::wstring Walk(std::string_view bytes, std::string* copy)
{
    if (bytes.size() < sizeof Signature || std::memcmp(bytes.data(), Signature, sizeof Signature) != 0)
        return L"it is not a PNG file";
    // The copy is written as the walk goes: the kept chunks all stand before the data.
    std::string scratch;
    std::string& out = copy ? *copy : scratch;
    out.clear();
    if (copy) out.reserve(bytes.size());
    out.append(reinterpret_cast<const char*>(Signature), sizeof Signature);
    std::size_t dataAt = 0;  // where the joined data chunk starts in the copy
    std::uint32_t dataCrc = UpdateCrc(0xFFFFFFFFu, "IDAT");
    std::uint64_t dataLength = 0;
    enum { BeforeData, InData, AfterData } stage = BeforeData;
    bool seen[std::size(KeptBeforeData)] = {};
    auto keep = [&](const TChunk& chunk) {
        if (!copy) return;
        AppendBigEndian32(out, static_cast<std::uint32_t>(chunk.Data.size()));
        out.append(chunk.Type).append(chunk.Data);
        AppendBigEndian32(out, chunk.Crc);
    };
    const auto badChecksum = [](const TChunk& chunk) {
        return L"the checksum of its chunk \"" + TypeText(chunk.Type) + L"\" does not match";
    };

    std::size_t at = sizeof Signature;
    for (bool first = true; at < bytes.size(); first = false) {
        if (bytes.size() - at < ChunkFrame) return L"a chunk runs past the end of the file";
        const std::uint32_t length = BigEndian32(bytes, at);
        if (length > LargestChunk || length > bytes.size() - at - ChunkFrame)
            return L"a chunk runs past the end of the file";
        const TChunk chunk{bytes.substr(at + 4, 4), bytes.substr(at + 8, length), BigEndian32(bytes, at + 8 + length)};
        at += ChunkFrame + length;

        if (first) {
            if (chunk.Type != "IHDR" || length != IhdrLength) return L"it does not start with a picture header";
            const std::uint32_t width = BigEndian32(chunk.Data, 0);
            const std::uint32_t height = BigEndian32(chunk.Data, 4);
            if (width > MaxPngSide || height > MaxPngSide || std::uint64_t{width} * height > MaxPngPixels)
                return L"the picture is " + std::to_wstring(width) + L" x " + std::to_wstring(height) + L" pixels";
            if (!chunk.CrcMatches()) return badChecksum(chunk);
            keep(chunk);
            continue;
        }
        if (chunk.Type == "IEND") break;
        if (chunk.Type == "IDAT") {
            if (stage == AfterData) continue;  // past the first run the decoder reads no data
            if (!chunk.CrcMatches()) return badChecksum(chunk);
            if (stage == BeforeData && copy) {
                dataAt = out.size();
                out.append("\0\0\0\0IDAT", 8);  // the length is set at the end
            }
            stage = InData;
            dataLength += length;
            if (copy) {
                out.append(chunk.Data);
                dataCrc = UpdateCrc(dataCrc, chunk.Data);
            }
            continue;
        }
        if (stage == InData) stage = AfterData;
        if (chunk.Type == "IHDR") continue;  // a later header is not read
        bool known = false;
        for (std::size_t i = 0; i < std::size(KeptBeforeData); ++i) {
            if (chunk.Type != KeptBeforeData[i].Type) continue;
            known = true;
            if (stage != BeforeData || seen[i]) break;
            if (length > KeptBeforeData[i].MaxLength) {
                if (!Ancillary(chunk.Type))
                    return L"its chunk \"" + TypeText(chunk.Type) + L"\" holds " + std::to_wstring(length) + L" bytes";
                break;
            }
            if (!chunk.CrcMatches()) return badChecksum(chunk);
            seen[i] = true;
            keep(chunk);
        }
        if (!known && !Ancillary(chunk.Type)) return L"its chunk \"" + TypeText(chunk.Type) + L"\" is not known";
    }
    if (at == sizeof Signature) return L"it does not start with a picture header";
    if (stage == BeforeData) return L"it holds no picture data";
    if (dataLength > LargestChunk) return L"its picture data holds " + std::to_wstring(dataLength) + L" bytes";
    if (copy) {
        const auto joined = static_cast<std::uint32_t>(dataLength);
        for (int i = 0; i < 4; ++i) out[dataAt + i] = static_cast<char>((joined >> (24 - 8 * i)) & 0xFF);
        AppendBigEndian32(out, ~dataCrc);
        out.append("\0\0\0\0IEND\xAE\x42\x60\x82", ChunkFrame);
    }
    return {};
}

}  // namespace

std::wstring PngStructureFault(std::string_view bytes) { return Walk(bytes, nullptr); }

std::wstring PngRefusalText(const std::wstring& fileName, const std::wstring& fault)
{
    return fault.empty() ? fault : L"The picture \"" + fileName + L"\" is refused: " + fault;
}

std::wstring PngRefusal(std::string_view bytes, const std::wstring& fileName)
{
    return PngRefusalText(fileName, PngStructureFault(bytes));
}

TPngDecoderInput PngForDecoder(std::string_view bytes)
{
    TPngDecoderInput input;
    input.Fault = Walk(bytes, &input.Bytes);
    if (!input.Fault.empty()) input.Bytes.clear();
    return input;
}
