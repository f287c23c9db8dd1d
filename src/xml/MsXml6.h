#pragma once
// MSXML 6 identifiers that the MinGW headers do not declare.
#include <windows.h>

#include <ole2.h>
#include <msxml2.h>

namespace msxml6 {

// CLSID of DOMDocument60, {88D96A05-F192-11D4-A65F-0040963251E5}.
inline constexpr CLSID DOMDocument60 = {
    0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};

// IID of IXMLDOMDocument2, {2933BF95-7B36-11D2-B20E-00C04F983E60}.
inline constexpr IID IXMLDOMDocument2Id = {
    0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

}  // namespace msxml6
