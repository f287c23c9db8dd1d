/*
 * Turns the text of skin attributes and elements into whole numbers, flags, colours and decimal
 * fractions, and looks up attribute or child text for the readers. Whole numbers go through
 * SkinWholeNumber, which answers -1 for any text it cannot read; SkinWholeNumber32, SkinFlag,
 * SkinColour and WholeOr build on it. Decimal fractions go through ReadDecimal with the user's
 * locale decimal separator, and SkinFloat, SkinLibraryFlag and BoolOr build on that.
 */
#include "meter/SkinValues.h"

#include "support/Colors.h"
#include "base/Win32Helpers.h"
#include "xml/XmlDocument.h"

#include <windows.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

std::optional<unsigned> DigitValue(wchar_t c, unsigned base) noexcept
{
    // Starting at base makes any character that is not a hexadecimal digit fail the range test
    // below; 'f' in base 10 gives 15, which fails the same way.
    unsigned value = base;
    if (c >= L'0' && c <= L'9') value = static_cast<unsigned>(c - L'0');
    else if (c >= L'a' && c <= L'f') value = static_cast<unsigned>(c - L'a' + 10);
    else if (c >= L'A' && c <= L'F') value = static_cast<unsigned>(c - L'A' + 10);
    if (value >= base) return std::nullopt;
    return value;
}

bool IsHexMark(wchar_t c) noexcept { return c == L'$' || c == L'x' || c == L'X'; }
bool IsDecimalDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

bool SameWord(std::wstring_view text, std::wstring_view word) { return SameTextIgnoringCase(text, word); }

// Copies a run of decimal digits to out; the number of digits copied.
std::size_t CopyDigits(std::wstring_view text, std::size_t& i, std::string& out)
{
    const std::size_t start = i;
    while (i < text.size() && IsDecimalDigit(text[i])) out += static_cast<char>(text[i++]);
    return i - start;
}

}  // namespace

// Skips leading spaces, then reads an optional sign, an optional '$', 'x', 'X' or "0x" mark, and
// digits up to the end; for example "-$1F" gives -31.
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
    // Empty text, or a sign or mark with no digits after it, answers -1; so does any stray
    // character, trailing spaces included.
    if (i == text.size()) return -1;

    // Hexadecimal may use all 64 bits; decimal must fit the signed range.
    const std::uint64_t limit = base == 16 ? std::numeric_limits<std::uint64_t>::max()
                                : negative ? std::uint64_t{1} << 63
                                           : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const auto digit = DigitValue(text[i], base);
        // Checks for overflow before multiplying: with the limit 9223372036854775807, the digit 8
        // after 922337203685477580 fails, since 922337203685477580 is above (limit - 8) / 10.
        if (!digit || magnitude > (limit - *digit) / base) return -1;
        magnitude = magnitude * base + *digit;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    // 0 - magnitude wraps in unsigned arithmetic, so "-9223372036854775808" reaches the lowest
    // int64 value without a signed overflow.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : value;
}

std::int32_t SkinWholeNumber32(std::wstring_view text) noexcept
{
    // Keeps the low 32 bits: "$FFFFFFFF" gives -1 and "4294967296" gives 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(SkinWholeNumber(text)));
}

bool SkinFlag(std::wstring_view text) noexcept
{
    // "true" must match exactly, letter case included, unlike SkinLibraryFlag; "1", "+1" and "$1"
    // are true, and "2" is false.
    return SkinWholeNumber(text) == 1 || text == L"true";
}

std::wstring UserDecimalSeparator()
{
    wchar_t separator[8]{};
    // The count includes the terminating null, so 1 or less means the call failed or gave an empty
    // separator.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, static_cast<int>(std::size(separator))) <= 1)
        return L".";
    return separator;
}

// Example with separator ",": " -12,5e3 " becomes "-12.5e3" and gives -12500, while "12.5" fails
// because '.' is not the separator.
std::optional<double> ReadDecimal(std::wstring_view text, std::wstring_view separator)
{
    // The text is rewritten in the C form ("-12.5e3") and read by from_chars,
    // which does not depend on any locale.
    std::size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    std::size_t end = text.size();
    while (end > i && text[end - 1] == L' ') --end;
    text = text.substr(0, end);

    std::string plain;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        if (text[i] == L'-') plain += '-';
        ++i;
    }
    std::size_t digits = CopyDigits(text, i, plain);
    if (!separator.empty() && text.substr(i, separator.size()) == separator) {
        i += separator.size();
        plain += '.';
        digits += CopyDigits(text, i, plain);
    }
    // At least one digit is needed on either side of the separator: ",5" and "5," pass, a lone ","
    // fails.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        ++i;
        plain += 'e';
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) plain += static_cast<char>(text[i++]);
        if (CopyDigits(text, i, plain) == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    double value = 0.0;
    const auto [last, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc{} || last != plain.data() + plain.size()) return std::nullopt;
    // Limited to the float range, so the cast in SkinFloat stays finite.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return std::nullopt;
    return value;
}

float SkinFloat(std::wstring_view text)
{
    // Unreadable text gives 0.
    return static_cast<float>(ReadDecimal(text, UserDecimalSeparator()).value_or(0.0));
}

bool SkinLibraryFlag(std::wstring_view text)
{
    // Any nonzero number, or "true" in any letter case, is true; "yes" and empty text are false.
    if (const auto number = ReadDecimal(text, UserDecimalSeparator())) return *number != 0.0;
    return SameWord(text, L"true");
}

std::int32_t SkinColour(std::wstring_view text)
{
    // Only a '#' text longer than 8 characters goes to HexToARGB; every other text is read as a
    // whole number.
    if (text.size() > 8 && text.front() == L'#') return static_cast<std::int32_t>(HexToARGB(std::wstring(text)));
    return SkinWholeNumber32(text);
}

std::int32_t WholeOr(const std::wstring* value, std::int32_t fallback)
{
    // A present but empty or unreadable value gives -1, not the fallback.
    return value ? SkinWholeNumber32(*value) : fallback;
}

bool BoolOr(const std::wstring* value, bool fallback)
{
    // An empty value counts as absent here, unlike in WholeOr and TextOr.
    return value && !value->empty() ? SkinLibraryFlag(*value) : fallback;
}

std::wstring TextOr(const std::wstring* value, std::wstring_view fallback)
{
    return value ? *value : std::wstring(fallback);
}

const std::wstring* ChildText(const XmlElement& element, std::wstring_view name)
{
    const XmlElement* child = element.FindChild(name);
    // The pointer refers into the child element and must not outlive the tree.
    return child ? &child->Text() : nullptr;
}

const std::wstring* AttributeOrChild(const XmlElement& element, std::wstring_view name)
{
    // An attribute takes precedence over a child element of the same name.
    if (const std::wstring* attribute = element.FindAttribute(name)) return attribute;
    return ChildText(element, name);
}
