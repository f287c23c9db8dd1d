#pragma once
// For tests that read composed pictures back: a suite that keeps GDI+ running
// while its tests draw, and the pixel read they share.
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace testing_support
