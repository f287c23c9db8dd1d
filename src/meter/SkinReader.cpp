#include "meter/SkinReader.h"

#include "support/uLogger.h"
#include "support/uOptions.h"
#include "support/uTools.h"
#include "base/Exception.h"
#include "xml/XmlDocument.h"

#include <windows.h>

#include <limits>
#include <optional>

namespace {

std::optional<unsigned> DigitValue(wchar_t c, unsigned base) noexcept
{
    unsigned value = base;
    if (c >= L'0' && c <= L'9') value = static_cast<unsigned>(c - L'0');
    else if (c >= L'a' && c <= L'f') value = static_cast<unsigned>(c - L'a' + 10);
    else if (c >= L'A' && c <= L'F') value = static_cast<unsigned>(c - L'A' + 10);
    if (value >= base) return std::nullopt;
    return value;
}

bool IsHexMark(wchar_t c) noexcept { return c == L'$' || c == L'x' || c == L'X'; }

void ReadInfo(const XmlElement& node, TOSDImagesOptions& options)
{
    if (node.HasName(L"AUTHOR")) options.SkinAuthor = node.Text();
    else if (node.HasName(L"WEBSITE")) options.SkinWebSite = node.Text();
    else if (node.HasName(L"SKINVERSION")) options.SkinVersion = node.Text();
}

void ReadPosition(const XmlElement& node, TPoint& position)
{
    if (node.HasName(L"X")) position.X = SkinWholeNumber32(node.Text());
    else if (node.HasName(L"Y")) position.Y = SkinWholeNumber32(node.Text());
}

void ReadPeakMeterValue(const XmlElement& node, TOSDPeakMeterOptions& peakMeter)
{
    if (node.HasName(L"METERMAX")) peakMeter.Max = SkinWholeNumber32(node.Text());
    else if (node.HasName(L"METERORIENTATION"))
        peakMeter.Orientation = TOSDCustomOptions::OrientationFromString(node.Text());
    else if (node.HasName(L"METERSTYLE")) peakMeter.Style = TOSDCustomOptions::StyleFromString(node.Text());
    else if (node.HasName(L"METERLEFTINVERT")) peakMeter.LeftInvert = SkinFlag(node.Text());
    else if (node.HasName(L"METERRIGHTINVERT")) peakMeter.RightInvert = SkinFlag(node.Text());
}

void ReadWithReader(const XmlElement& root, TOSDImagesOptions& options, std::uint8_t mode)
{
    switch (mode) {
    case SkinReadMeter:
        LoadAudioMeterParamsFromNode(&root, options);
        break;
    case SkinReadFull:
        // The full reader of the companion's displays is not part of this
        // program yet; until it is, this mode reads nothing.
        break;
    default:
        break;
    }
}

}  // namespace

std::int64_t SkinWholeNumber(std::wstring_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    unsigned base = 10;
    if (i < text.size() && IsHexMark(text[i])) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return -1;

    // Hexadecimal may use all 64 bits; decimal must fit the signed range.
    const std::uint64_t limit = base == 16 ? std::numeric_limits<std::uint64_t>::max()
                                : negative ? std::uint64_t{1} << 63
                                           : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const auto digit = DigitValue(text[i], base);
        if (!digit || magnitude > (limit - *digit) / base) return -1;
        magnitude = magnitude * base + *digit;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? static_cast<std::int64_t>(0 - magnitude) : value;
}

std::int32_t SkinWholeNumber32(std::wstring_view text) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(SkinWholeNumber(text)));
}

bool SkinFlag(std::wstring_view text) noexcept
{
    return SkinWholeNumber(text) == 1 || text == L"true";
}

void LoadAudioMeterParamsFromNode(const XmlElement* Node, TOSDImagesOptions& Options)
{
    // A description reads in well under a millisecond, so no window messages
    // are let through here: a handler run in the middle could free or reset
    // the options being filled.
    if (!Node) return;
    if (Node->HasParentNamed(L"INFO")) ReadInfo(*Node, Options);
    if (Node->HasParentNamed(L"METERLEFTPOSITION")) ReadPosition(*Node, Options.PeakMeter.LeftPos);
    if (Node->HasParentNamed(L"METERRIGHTPOSITION")) ReadPosition(*Node, Options.PeakMeter.RightPos);
    ReadPeakMeterValue(*Node, Options.PeakMeter);
    for (const auto& child : Node->Children()) LoadAudioMeterParamsFromNode(child.get(), Options);
}

bool LoadParamsFromXMLPro(const std::wstring& FileName, TOSDImagesOptions& Options, bool& Loaded,
                          std::uint8_t Mode)
{
    if (Loaded) return true;
    if (!FileExists(FileName)) {
        Loaded = false;
        if (DebugMode) Logger().Error(L"Error LoadParamsFromXMLPro: FileName " + FileName + L" does not exists");
        return false;
    }
    try {
        const XmlDocument document = XmlDocument::LoadFromFile(FileName);
        Options.Reset();
        ReadWithReader(document.Root(), Options, Mode);
        Loaded = true;
        return true;
    } catch (const std::exception& e) {
        Logger().Error(L"Error LoadParamsFromXMLPro: FileName = " + FileName + L", " + ExceptionMessage(e));
        Loaded = false;
        if (DebugMode) throw;
        return false;
    }
}
