#pragma once
// A look at a PNG file's chunk layout before the platform decodes it, and the
// copy of the file that the decoder is given. The platform's decoder trusts
// what a file declares: it reads past the end of a file whose chunk runs over
// it, allocates whatever an ancillary chunk claims, spends a while on every
// chunk, and seconds and gigabytes on a small file that declares a huge
// picture. Other tools write large metadata (editor history, colour
// profiles), animation frames and thousands of small data chunks into sound
// pictures, so a file is judged by what can harm, and the decoder gets only
// what draws the picture:
// - refused: no signature, a chunk that runs past the end of the file, a
//   picture header that is not first, a picture past the size limits, a
//   critical chunk this program does not know, a checksum that does not match
//   on a chunk that is kept, a file without picture data;
// - kept, each once and in the file's order: the picture header, the palette
//   and its transparency, the colour chunks the decoder applies (gamma,
//   chromaticities, sRGB intent) and the resolution, then the first run of
//   picture data joined into one chunk, then the end;
// - left out: everything else (text, metadata, embedded profiles, which the
//   decoder applies only when asked and this program never asks, animation
//   frames past the first picture, later copies of a kept chunk).
// This reads lengths, types, checksums and the size only; decoding stays the
// platform's.
#include <cstdint>
#include <string>
#include <string_view>

// Limits far above any skin's pictures: a side and a pixel count (64 MB decoded).
inline constexpr std::uint32_t MaxPngSide = 8192;
inline constexpr std::uint64_t MaxPngPixels = std::uint64_t{1} << 24;

// Why a file's bytes are not a PNG file that may be decoded; empty when they are.
std::wstring PngStructureFault(std::string_view bytes);

// The message that refuses the file, naming it; empty when its structure is sound.
std::wstring PngRefusal(std::string_view bytes, const std::wstring& fileName);
// The same message for a fault already found; empty for no fault.
std::wstring PngRefusalText(const std::wstring& fileName, const std::wstring& fault);

// What the decoder is given of a file: the cleaned copy described above, or,
// for a refused file, no bytes and the reason (as PngStructureFault says it).
struct TPngDecoderInput {
    std::string Bytes;
    std::wstring Fault;
};
TPngDecoderInput PngForDecoder(std::string_view bytes);
