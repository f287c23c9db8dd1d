#pragma once
// Wide text to UTF-8 or a code page and back. A unit of its own, below the exception class,
// because an exception keeps its message in both forms.
#include <windows.h>

#include <string>
#include <string_view>

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);
std::string ToAnsi(std::wstring_view text);
std::wstring FromCodePage(std::string_view text, UINT codePage);
// True when the bytes are well-formed UTF-8 (an empty text is). Files that name no encoding
// of their own are told apart from the ANSI code page by this one test.
bool IsValidUtf8(std::string_view bytes);
