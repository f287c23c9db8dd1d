#pragma once
// How the texts of a skin description become values. The skin readers and the
// option classes that parse themselves from an element share these rules, so
// they live apart from both.
//
// A description never fails on a bad value: a number that does not read gives
// -1 (0.0 for decimal fractions), a flag that does not read gives False.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class XmlElement;

// A whole number: optional leading spaces, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x". Anything else, an
// empty text or a value beyond 64 bits included, gives -1.
std::int64_t SkinWholeNumber(std::wstring_view text) noexcept;
// The low 32 bits of SkinWholeNumber, as fields keep it.
std::int32_t SkinWholeNumber32(std::wstring_view text) noexcept;
// The meter's flag: True for a whole number equal to 1 or the exact text "true".
bool SkinFlag(std::wstring_view text) noexcept;

// The decimal separator of the user's regional settings, read at each call.
std::wstring UserDecimalSeparator();
// A decimal fraction written with the given separator: blanks around it, an
// optional sign, digits with at most one separator, an optional exponent.
// None when the text is anything else or lies beyond the range of a float.
std::optional<double> ReadDecimal(std::wstring_view text, std::wstring_view separator);
// A decimal fraction in the user's format, 0.0 when the text does not read.
float SkinFloat(std::wstring_view text);
// True for a number in the user's format other than zero and for the word
// true in any letter case; False for everything else.
bool SkinLibraryFlag(std::wstring_view text);
// A colour: "#AARRGGBB" (a text longer than eight characters starting with
// "#") through HexToARGB, anything else as a whole number.
std::int32_t SkinColour(std::wstring_view text);

// Attributes and named children with a default. Each takes the value found
// (an attribute's value or a child's text), or null when there is none.
// Whole number: missing gives the default, empty gives -1.
std::int32_t WholeOr(const std::wstring* value, std::int32_t fallback);
// Boolean: missing or empty gives the default, anything else the library flag.
bool BoolOr(const std::wstring* value, bool fallback);
// Text: missing gives the default, anything present is taken as it is.
std::wstring TextOr(const std::wstring* value, std::wstring_view fallback);

// The text of the first child of that name, or null when there is none.
const std::wstring* ChildText(const XmlElement& element, std::wstring_view name);
// The attribute of that name when there is one, else the child's text.
const std::wstring* AttributeOrChild(const XmlElement& element, std::wstring_view name);
