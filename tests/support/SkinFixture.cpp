#include "support/SkinFixture.h"

#include <stdexcept>

#include "meter/MeterPicture.h"
#include "support/TestSupport.h"

namespace testing_support {

namespace {
const CLSID PngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring Position(const wchar_t* element, POINT pos)
{
    return std::wstring(L"<") + element + L"><X>" + std::to_wstring(pos.x) + L"</X><Y>" + std::to_wstring(pos.y) +
           L"</Y></" + element + L">";
}
}  // namespace

COLORREF ScreenPixel(int x, int y)
{
    const HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return pixel;
}

bool IsRed(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 50 && GetBValue(c) < 50; }
bool IsBlue(COLORREF c) { return GetRValue(c) < 50 && GetGValue(c) < 50 && GetBValue(c) > 200; }

int BarLength(int x, int y)
{
    int length = 0;
    while (length < 200 && IsRed(ScreenPixel(x + length, y))) ++length;
    return length;
}

void WriteSolidPng(const std::wstring& path, int width, int height, Gdiplus::ARGB colour)
{
    const TPictureSlot picture = MakePicture(static_cast<UINT>(width), static_cast<UINT>(height), colour);
    if (!picture || picture->Bits->Save(path.c_str(), &PngEncoder, nullptr) != Gdiplus::Ok)
        throw std::runtime_error("cannot write a test picture");
}

void WriteSkin(const std::wstring& folder, const SkinFixture& skin)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteSolidPng(folder + L"back.png", skin.Width, skin.Height, skin.Background);
    WriteSolidPng(folder + L"meter_left.png", skin.MeterWidth, skin.MeterHeight, skin.Level);
    WriteSolidPng(folder + L"meter_right.png", skin.MeterWidth, skin.MeterHeight, skin.Level);
    if (skin.Preview) WriteSolidPng(folder + L"preview.png", 94, 56, skin.Background);
    const std::wstring description =
        L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Skin><Info><Author>" + skin.Author + L"</Author><WebSite>" +
        skin.WebSite + L"</WebSite></Info><PeakMeter><METERMAX>" + std::to_wstring(skin.MeterMax) +
        L"</METERMAX><METERORIENTATION>Horizontal</METERORIENTATION><METERSTYLE>" + skin.Style +
        L"</METERSTYLE>" + Position(L"METERLEFTPOSITION", skin.LeftPos) +
        Position(L"METERRIGHTPOSITION", skin.RightPos) + L"</PeakMeter></Skin>\r\n";
    WriteFileBytes(folder + L"skin.xml", Utf8(description));
}

}  // namespace testing_support
