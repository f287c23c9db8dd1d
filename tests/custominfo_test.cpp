// Skin descriptors and their preview pictures.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "support/uCustomInfo.h"
#include "support/uOptions.h"
#include "base/Exception.h"

namespace {

// Registered as a global test environment, so GDI+ is started once before the first test and shut
// down after the last; every picture below is a GDI+ bitmap and needs that session.
class GdiplusSession : public ::testing::Environment {
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

private:
    // The token GdiplusStartup hands back, kept because GdiplusShutdown must be given the same
    // one.
    ULONG_PTR token_ = 0;
};
// The pointer is kept only so the registration runs during static initialisation, before the tests
// start; the test framework owns the environment from then on.
const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusSession);

// The test picture is 3 by 2 pixels, and the tests below check its known pixel values.
std::wstring Preview() { return testing_support::TestData(L"custominfo\\preview.png"); }

// The picture's pixel as $AARRGGBB.
std::uint32_t PixelAt(const TPngPicture& picture, int x, int y)
{
    Gdiplus::Color colour;
    EXPECT_EQ(picture.Bitmap()->GetPixel(x, y, &colour), Gdiplus::Ok);
    return colour.GetValue();
}

// Row one holds opaque red, green and blue. Row two keeps partial alpha (0x80 on white), a fully
// transparent pixel, and an opaque colour. Only the alpha of the transparent pixel is checked,
// since its colour channels are not asserted.
TEST(PngPicture, LoadsThePixelsWithAlpha)
{
    TPngPicture picture;
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Width(), 0);
    picture.LoadFromFile(Preview());
    ASSERT_FALSE(picture.Empty());
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(PixelAt(picture, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(picture, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(picture, 2, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(picture, 0, 1), 0x80FFFFFFu);
    EXPECT_EQ(PixelAt(picture, 1, 1) >> 24, 0u);
    EXPECT_EQ(PixelAt(picture, 2, 1), 0xFF102030u);
}

// The file and its folder can be deleted only if loading left no handle open on them. The pixel
// read afterwards shows the data was already copied into memory.
TEST(PngPicture, TheFileIsNotKeptOpen)
{
    testing_support::TempFolder folder;
    const std::wstring skin = folder / L"Some Skin";
    ASSERT_TRUE(::CreateDirectoryW(skin.c_str(), nullptr));
    const std::wstring copy = skin + L"\\preview.png";
    ASSERT_TRUE(::CopyFileW(Preview().c_str(), copy.c_str(), TRUE));

    TPngPicture picture;
    picture.LoadFromFile(copy);
    EXPECT_TRUE(::DeleteFileW(copy.c_str())) << ::GetLastError();
    EXPECT_TRUE(::RemoveDirectoryW(skin.c_str())) << ::GetLastError();
    EXPECT_EQ(PixelAt(picture, 2, 1), 0xFF102030u) << "the pixels live on without the file";
}

// Both a file that is not a picture and a file that does not exist must throw, and the picture
// loaded earlier must survive unchanged: still 3 wide with its red corner.
TEST(PngPicture, UnreadableFilesRaiseAndKeepThePicture)
{
    TPngPicture picture;
    picture.LoadFromFile(Preview());
    for (const std::wstring& bad : {testing_support::TestData(L"custominfo\\not-a-picture.png"),
                                    testing_support::TestData(L"custominfo\\missing.png")}) {
        SCOPED_TRACE(std::string(bad.begin(), bad.end()));
        EXPECT_THROW(picture.LoadFromFile(bad), Exception);
        EXPECT_EQ(picture.Width(), 3);
        EXPECT_EQ(PixelAt(picture, 0, 0), 0xFFFF0000u);
    }
}

TEST(SkinInfo, NewDescriptorIsEmptyWithAPictureObject)
{
    TOSDSkinInfo skin;
    EXPECT_EQ(skin.Name(), L"");
    EXPECT_EQ(skin.FullPath(), L"");
    EXPECT_EQ(skin.Author(), L"");
    EXPECT_EQ(skin.WebSite(), L"");
    EXPECT_TRUE(skin.Styles().IsEmpty());
    EXPECT_TRUE(skin.SkinPreviewIcon().Empty());

    TOSDSkinInfo named(L"Divud Erav");
    EXPECT_EQ(named.Name(), L"Divud Erav");
    EXPECT_TRUE(named.SkinPreviewIcon().Empty());
}

// The path is the options folder, then "Osd Skins\", then the name and a backslash. It is built on
// first read and kept, so a later rename leaves it alone. An explicit set replaces it.
TEST(SkinInfo, UserSettingsPathIsComputedOnceFromTheOptionsFolder)
{
    TOSDSkinInfo skin(L"Divud Erav");
    const std::wstring expected = GetOptionsFolder() + L"Osd Skins\\Divud Erav\\";
    EXPECT_EQ(skin.UserSettingsPath(), expected);
    skin.SetName(L"Renamed");
    EXPECT_EQ(skin.UserSettingsPath(), expected) << "kept once computed";
    skin.SetUserSettingsPath(L"C:\\Elsewhere\\");
    EXPECT_EQ(skin.UserSettingsPath(), L"C:\\Elsewhere\\");
}

// Sets every field, including two style bits and a loaded picture, so an Assign can be checked
// field by field.
void FillSource(TOSDSkinInfo& source)
{
    source.SetName(L"Divud Erav");
    source.SetFullPath(L"C:\\Program\\Meter Skins\\Divud Erav\\");
    source.SetAuthor(L"Somebody");
    source.SetWebSite(L"example.org");
    TSkinStyles styles;
    styles.Include(ssPeakMeter);
    styles.Include(ssVolume);
    source.SetStyles(styles);
    source.SkinPreviewIcon().LoadFromFile(Preview());
}

TEST(SkinInfo, AssignCopiesEveryFieldAndItsOwnPicture)
{
    TOSDSkinInfo source;
    FillSource(source);
    TOSDSkinInfo target;
    target.Assign(&source);

    EXPECT_EQ(target.Name(), L"Divud Erav");
    EXPECT_EQ(target.FullPath(), L"C:\\Program\\Meter Skins\\Divud Erav\\");
    EXPECT_EQ(target.Author(), L"Somebody");
    EXPECT_EQ(target.WebSite(), L"example.org");
    EXPECT_EQ(target.Styles().Bits(), (1u << ssPeakMeter) | (1u << ssVolume));
    ASSERT_EQ(target.SkinPreviewIcon().Width(), 3);
    // Different bitmap pointers show the target received a copy of the pixels rather than sharing
    // the source's bitmap.
    EXPECT_NE(target.SkinPreviewIcon().Bitmap(), source.SkinPreviewIcon().Bitmap());

    // The source's path was never read: the source computes and keeps it first.
    const std::wstring expected = GetOptionsFolder() + L"Osd Skins\\Divud Erav\\";
    source.SetName(L"Other");
    EXPECT_EQ(target.UserSettingsPath(), expected);
    EXPECT_EQ(source.UserSettingsPath(), expected);

    // Changing or clearing the source's picture leaves the copy alone.
    ASSERT_EQ(source.SkinPreviewIcon().Bitmap()->SetPixel(0, 0, Gdiplus::Color(255, 1, 2, 3)), Gdiplus::Ok);
    EXPECT_EQ(PixelAt(target.SkinPreviewIcon(), 0, 0), 0xFFFF0000u);
    source.SkinPreviewIcon().Clear();
    EXPECT_EQ(PixelAt(target.SkinPreviewIcon(), 2, 1), 0xFF102030u);

    // An empty source picture empties the target's.
    target.Assign(&source);
    EXPECT_TRUE(target.SkinPreviewIcon().Empty());
}

// A null source is ignored: every field and the picture stay as they were.
TEST(SkinInfo, AssignFromNothingChangesNothing)
{
    TOSDSkinInfo target;
    FillSource(target);
    target.Assign(nullptr);
    EXPECT_EQ(target.Name(), L"Divud Erav");
    EXPECT_EQ(target.Author(), L"Somebody");
    EXPECT_EQ(target.WebSite(), L"example.org");
    EXPECT_EQ(target.SkinPreviewIcon().Width(), 3);
}

// A base descriptor supplies only the base fields, so its empty full path is copied too. The web
// site and picture belong to the skin descriptor alone and are left unchanged.
TEST(SkinInfo, AssignFromAPlainDescriptorTakesTheBaseFields)
{
    TCustomInfo plain(L"Plain");
    plain.SetAuthor(L"Author");
    TOSDSkinInfo target;
    FillSource(target);
    target.Assign(&plain);
    EXPECT_EQ(target.Name(), L"Plain");
    EXPECT_EQ(target.Author(), L"Author");
    EXPECT_EQ(target.FullPath(), L"");
    EXPECT_EQ(target.WebSite(), L"example.org");
    EXPECT_EQ(target.SkinPreviewIcon().Width(), 3);
}

TEST(LangInfo, AssignCopiesFlagAndIdentifierFromALanguageOnly)
{
    TLangInfo source(L"Español");
    source.SetFullPath(L"C:\\Program\\Languages\\Spanish.lng");
    source.SetLangId(0x080A);
    source.LangFlagIcon().LoadFromFile(Preview());
    TLangInfo target;
    target.Assign(&source);
    EXPECT_EQ(target.Name(), L"Español");
    // FileName is the part of the full path after its folders, here "Spanish.lng".
    EXPECT_EQ(target.FileName(), L"Spanish.lng");
    EXPECT_EQ(target.LangId(), 0x080A);
    ASSERT_EQ(target.LangFlagIcon().Width(), 3);
    EXPECT_NE(target.LangFlagIcon().Bitmap(), source.LangFlagIcon().Bitmap());

    target.Assign(nullptr);
    EXPECT_EQ(target.LangId(), 0x080A);

    // A descriptor of another kind gives the base fields and leaves the rest.
    TCustomInfo plain(L"Plain");
    plain.SetFullPath(L"D:English.lng");
    target.Assign(&plain);
    EXPECT_EQ(target.Name(), L"Plain");
    // With no backslash, the name is still split after the drive's colon: "D:English.lng" gives
    // "English.lng".
    EXPECT_EQ(target.FileName(), L"English.lng");
    EXPECT_EQ(target.LangId(), 0x080A);
    EXPECT_EQ(target.LangFlagIcon().Width(), 3);
}

}  // namespace
