/*
 * Converts between UTF-16 and byte encodings through the Windows conversion calls, each in two
 * passes: the first measures the result, the second fills a buffer of that size.
 */
#include "base/TextConversion.h"

namespace {
std::string FromWide(std::wstring_view text, UINT codePage)
{
    // Empty input returns at once, since the calls refuse a zero length.
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}
}  // namespace

std::string ToUtf8(std::wstring_view text) { return FromWide(text, CP_UTF8); }

std::string ToAnsi(std::wstring_view text) { return FromWide(text, CP_ACP); }

std::wstring FromUtf8(std::string_view text) { return FromCodePage(text, CP_UTF8); }

std::wstring FromCodePage(std::string_view text, UINT codePage)
{
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, out.data(), size);
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    // MB_ERR_INVALID_CHARS makes the measuring call return 0 on any ill-formed sequence, so a
    // positive count means well-formed.
    return bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, 0) > 0;
}
