#pragma once
// A look at a PNG file's chunk layout before the platform decodes it. The
// platform's decoder trusts what a file declares: it reads past the end of a
// file whose chunk runs over it, allocates whatever an ancillary chunk claims,
// and spends seconds and gigabytes on a small file that declares a huge
// picture or holds tens of thousands of chunks. Any skin folder can carry
// such a file, so every PNG is walked here first: the signature, each chunk's
// length against the bytes that are there, IHDR first with the picture's size.
// This reads lengths and the size only; decoding stays the platform's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Limits far above any skin's pictures: a side, a pixel count (64 MB decoded),
// the data of one ancillary chunk, and the chunks of one file.
inline constexpr std::uint32_t MaxPngSide = 8192;
inline constexpr std::uint64_t MaxPngPixels = std::uint64_t{1} << 24;
inline constexpr std::uint32_t MaxPngAncillaryBytes = 1024 * 1024;
inline constexpr std::size_t MaxPngChunks = 4096;

// Why a file's bytes are not a PNG file that may be decoded; empty when they are.
std::wstring PngStructureFault(std::string_view bytes);

// The message that refuses the file, naming it; empty when its structure is sound.
std::wstring PngRefusal(std::string_view bytes, const std::wstring& fileName);
