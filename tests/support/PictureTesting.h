#pragma once
// For tests that read composed pictures back: a suite that keeps GDI+ running
// while its tests draw, and the pixel read they share.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "meter/MeterPicture.h"

namespace testing_support {

class GdiplusSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { session_ = std::make_unique<TGdiplusSession>(); }
    static void TearDownTestSuite() { session_.reset(); }

    static inline std::unique_ptr<TGdiplusSession> session_;
};

// The pixel's straight (not premultiplied) ARGB value.
inline Gdiplus::ARGB PixelAt(Gdiplus::Bitmap& bitmap, int x, int y)
{
    Gdiplus::Color colour;
    bitmap.GetPixel(x, y, &colour);
    return colour.GetValue();
}

// The folders of the shipped skins in dist/, each with a trailing backslash.
inline std::vector<std::wstring> ShippedSkinFolders()
{
    std::vector<std::wstring> folders;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(BRIMLO_DIST_DIR) / L"Meter Skins"))
        if (entry.is_directory()) folders.push_back(entry.path().wstring() + L"\\");
    return folders;
}

}  // namespace testing_support
