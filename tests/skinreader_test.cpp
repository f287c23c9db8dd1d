/*
 * Tests the skin description reader: the parsers for whole numbers, flags, and orientation and
 * style words; the tree walk that fills a TOSDImagesOptions from a parsed XML element; and
 * LoadParamsFromXMLPro, which opens a file, honours the loaded flag and the DebugMode switch, and
 * writes to the captured log. Tables of input text and expected value drive the parser tests, and
 * each failure is labelled with its input. The last test loads every skin folder in the
 * distribution and checks that its level pictures fit inside its background at the positions the
 * description gives.
 */
#include "meter/SkinReader.h"
#include "meter/SkinValues.h"

#include "support/CapturedLog.h"
#include "support/TestSupport.h"
#include "support/uLogger.h"
#include "support/uOptions.h"
#include "base/Exception.h"
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Casts each wide character to char, so only ASCII input comes back readable; the result is used
// only as a label on failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(SkinValues, WholeNumbers)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const wchar_t* text;
        std::int64_t value;
    };
    // Leading spaces are skipped (a tab fails). An optional sign comes next, then decimal digits,
    // or hexadecimal digits after "$", "x", "X", "0x" or "0X". Trailing text, a lone prefix, a
    // sign after the prefix or a non-ASCII digit gives -1. Decimal stops at the int64 range, while
    // hexadecimal takes the 64-bit pattern. So "$8000000000000000" reads as the minimum, and
    // seventeen hex digits fail.
    const Case cases[] = {
        {L"0", 0},
        {L"40", 40},
        {L"00012", 12},
        {L"+40", 40},
        {L"-40", -40},
        {L"   40", 40},
        {L"\t40", -1},
        {L"40 ", -1},
        {L"", -1},
        {L"  ", -1},
        {L"-", -1},
        {L"1.5", -1},
        {L"12px", -1},
        {L"$10", 16},
        {L"$ff", 255},
        {L"x1F", 31},
        {L"X1f", 31},
        {L"0x10", 16},
        {L"0X10", 16},
        {L"-$10", -16},
        {L"+0x10", 16},
        {L"$", -1},
        {L"0x", -1},
        {L"$-1", -1},
        {L"0x1G", -1},
        {L"\u0663", -1},  // a digit of another script
        {L"9223372036854775807", max},
        {L"9223372036854775808", -1},
        {L"-9223372036854775808", min},
        {L"-9223372036854775809", -1},
        {L"99999999999999999999", -1},
        {L"$7FFFFFFFFFFFFFFF", max},
        {L"$8000000000000000", min},
        {L"$10000000000000000", -1},
    };
    // Each mismatch is reported with its input in brackets, so leading and trailing blanks stay
    // visible.
    for (const auto& c : cases) EXPECT_EQ(SkinWholeNumber(c.text), c.value) << "[" << Narrow(c.text) << "]";
}

// SkinWholeNumber32 keeps the low 32 bits of the 64-bit value. 4294967297 is 2^32 + 1 and gives 1,
// "$100000010" gives 0x10 = 16, and -4294967297 has all low 32 bits set and gives -1. Unparsable
// text still gives -1.
TEST(SkinValues, FieldsKeepTheLow32Bits)
{
    struct Case {
        const wchar_t* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {L"2147483647", 2147483647},
        {L"2147483648", std::numeric_limits<std::int32_t>::min()},
        {L"4294967295", -1},
        {L"4294967296", 0},
        {L"4294967297", 1},
        {L"$100000010", 16},
        {L"-4294967297", -1},
        {L"junk", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(SkinWholeNumber32(c.text), c.value) << "[" << Narrow(c.text) << "]";
}

TEST(SkinValues, Flags)
{
    struct Case {
        const wchar_t* text;
        bool value;
    };
    // Only the exact lowercase "true", or text whose whole number is 1, counts as set; " 1", "$1"
    // and "+1" pass through the number rules. "4294967297" is false although its low 32 bits are
    // 1, so the flag compares more than the low 32 bits.
    const Case cases[] = {
        {L"1", true},     {L"true", true},  {L" 1", true},     {L"$1", true},   {L"+1", true},
        {L"True", false}, {L"TRUE", false}, {L"yes", false},   {L"2", false},   {L"0", false},
        {L"", false},     {L"true ", false}, {L"4294967297", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SkinFlag(c.text), c.value) << "[" << Narrow(c.text) << "]";
}

TEST(SkinValues, OrientationAndStyleWords)
{
    struct OrientationCase {
        const wchar_t* text;
        TOSDOrientation value;
    };
    // Orientation words match whole and in any letter case, and "BitStrip" is a second name for
    // the bottom strip. Any other text, a word with blanks around it, or empty text falls back to
    // ooHorizontal.
    const OrientationCase orientations[] = {
        {L"Vertical", ooVertical},          {L"horizontal", ooHorizontal},      {L"BitStrip", ooBitStripBottom},
        {L"BITSTRIPBOTTOM", ooBitStripBottom}, {L"bitstripright", ooBitStripRight}, {L"BitMoveRight", ooBitMoveRight},
        {L"BitMoveUp", ooBitMoveUp},        {L"Rotate", ooRotate},              {L" vertical", ooHorizontal},
        {L"vertical ", ooHorizontal},       {L"", ooHorizontal},                {L"None", ooHorizontal},
        {L"diagonal", ooHorizontal},
    };
    for (const auto& c : orientations)
        EXPECT_EQ(TOSDCustomOptions::OrientationFromString(c.text), c.value) << "[" << Narrow(c.text) << "]";

    struct StyleCase {
        const wchar_t* text;
        TOSDMeterStyle value;
    };
    // Style is omsStereo only for "stereo" in any letter case; everything else, a trailing blank
    // included, gives omsMono.
    const StyleCase styles[] = {
        {L"Stereo", omsStereo}, {L"STEREO", omsStereo}, {L"stereo", omsStereo},
        {L"stereo ", omsMono},  {L"mono", omsMono},     {L"", omsMono},
    };
    for (const auto& c : styles)
        EXPECT_EQ(TOSDCustomOptions::StyleFromString(c.text), c.value) << "[" << Narrow(c.text) << "]";
}

// What the meter reader leaves in the peak meter; defaults are the reset state.
struct PeakMeterValues {
    // -1 is the Max the reader leaves when no METERMAX is found, and both positions default to (0,
    // 0).
    std::int32_t max = -1;
    TOSDOrientation orientation = ooHorizontal;
    TOSDMeterStyle style = omsMono;
    bool leftInvert = false;
    bool rightInvert = false;
    TPoint leftPos{};
    TPoint rightPos{};
};

TEST(MeterReader, DescriptionsToPeakMeterFields)
{
    struct Case {
        const char* label;
        const char* xml;
        PeakMeterValues expected;
    };
    // Element names compare without case. METERMAX counts at any depth, even as the root, a later
    // one overwrites an earlier one, and attributes are never read. X and Y count only when their
    // direct parent is METERLEFTPOSITION or METERRIGHTPOSITION. In the nested case the inner X
    // therefore goes to the right position and the Y after it to the left. A missing coordinate
    // stays 0, while an empty or unparsable one becomes -1.
    const Case cases[] = {
        {"full description",
         "<Skin><Info><Author>a</Author></Info><PeakMeter><METERMAX>40</METERMAX>"
         "<METERORIENTATION>Vertical</METERORIENTATION><METERSTYLE>Stereo</METERSTYLE>"
         "<METERLEFTINVERT>1</METERLEFTINVERT><METERRIGHTINVERT>true</METERRIGHTINVERT>"
         "<METERLEFTPOSITION><X>10</X><Y>5</Y></METERLEFTPOSITION>"
         "<METERRIGHTPOSITION><X>10</X><Y>25</Y></METERRIGHTPOSITION></PeakMeter></Skin>",
         {40, ooVertical, omsStereo, true, true, {10, 5}, {10, 25}}},
        {"names in any letter case",
         "<skin><peakmeter><MeterMax>12</MeterMax><meterorientation>bitstripright</meterorientation>"
         "<meterleftposition><x>3</x><y>4</y></meterleftposition></peakmeter></skin>",
         {12, ooBitStripRight, omsMono, false, false, {3, 4}, {}}},
        {"no METERMAX", "<Skin><PeakMeter><METERSTYLE>STEREO</METERSTYLE></PeakMeter></Skin>",
         {-1, ooHorizontal, omsStereo}},
        {"BitStrip", "<Skin><METERORIENTATION>BitStrip</METERORIENTATION></Skin>", {-1, ooBitStripBottom}},
        {"blank before vertical", "<Skin><METERORIENTATION> vertical</METERORIENTATION></Skin>", {-1, ooHorizontal}},
        {"blank after stereo", "<Skin><METERSTYLE>stereo </METERSTYLE></Skin>", {-1, ooHorizontal, omsMono}},
        {"capitalised True", "<Skin><METERLEFTINVERT>True</METERLEFTINVERT><METERRIGHTINVERT>true</METERRIGHTINVERT></Skin>",
         {-1, ooHorizontal, omsMono, false, true}},
        {"inverts by digits", "<Skin><METERLEFTINVERT>2</METERLEFTINVERT><METERRIGHTINVERT>1</METERRIGHTINVERT></Skin>",
         {-1, ooHorizontal, omsMono, false, true}},
        {"dollar hexadecimal, px and empty",
         "<Skin><METERLEFTPOSITION><X>$10</X><Y>12px</Y></METERLEFTPOSITION>"
         "<METERRIGHTPOSITION><X></X><Y>0x20</Y></METERRIGHTPOSITION></Skin>",
         {-1, ooHorizontal, omsMono, false, false, {16, -1}, {-1, 32}}},
        {"X and Y under other parents",
         "<Skin><METERPOSITION><X>5</X><Y>6</Y></METERPOSITION><X>7</X>"
         "<Info><METERLEFTPOSITION_><X>1</X></METERLEFTPOSITION_></Info></Skin>",
         {}},
        {"attributes ignored",
         "<Skin><PeakMeter Max=\"40\" METERMAX=\"3\" Style=\"Stereo\"><METERLEFTPOSITION X=\"9\" Y=\"9\"/>"
         "</PeakMeter></Skin>",
         {}},
        {"root named METERMAX", "<metermax>40</metermax>", {40}},
        {"two METERMAX, the later wins", "<Skin><PeakMeter><METERMAX>10</METERMAX></PeakMeter><METERMAX>20</METERMAX></Skin>",
         {20}},
        {"METERMAX anywhere", "<Skin><Other><Deeper><METERMAX>7</METERMAX></Deeper></Other></Skin>", {7}},
        {"low 32 bits", "<Skin><METERMAX>4294967297</METERMAX></Skin>", {1}},
        {"position inside a nested position keeps the inner parent",
         "<Skin><METERLEFTPOSITION><METERRIGHTPOSITION><X>8</X></METERRIGHTPOSITION><Y>2</Y></METERLEFTPOSITION></Skin>",
         {-1, ooHorizontal, omsMono, false, false, {0, 2}, {8, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto document = XmlDocument::LoadFromBytes(c.xml);
        TOSDImagesOptions options;
        // Each case starts from a fresh TOSDImagesOptions, so fields a description leaves out are
        // compared against the PeakMeterValues defaults.
        LoadAudioMeterParamsFromNode(&document.Root(), options);
        const auto& peak = options.PeakMeter;
        EXPECT_EQ(peak.Max, c.expected.max);
        EXPECT_EQ(peak.Orientation, c.expected.orientation);
        EXPECT_EQ(peak.Style, c.expected.style);
        EXPECT_EQ(peak.LeftInvert, c.expected.leftInvert);
        EXPECT_EQ(peak.RightInvert, c.expected.rightInvert);
        EXPECT_EQ(peak.LeftPos, c.expected.leftPos);
        EXPECT_EQ(peak.RightPos, c.expected.rightPos);
        // The meter reader sets nothing of the other displays.
        EXPECT_FALSE(peak.Show);
        EXPECT_FALSE(peak.Colorize);
        EXPECT_EQ(peak.LayerIndex, -1);
        EXPECT_FALSE(options.Colorize());
    }
}

TEST(MeterReader, InfoStringsComeOnlyFromInfo)
{
    // Only direct children of an INFO element, matched without case, fill the author, web site and
    // version, and their text keeps its blanks. The Author outside INFO and the one nested under
    // Extra are both ignored.
    const auto document = XmlDocument::LoadFromBytes(
        "<Skin><Author>outside</Author><INFO><author> Ann </author><WebSite>w.example</WebSite>"
        "<SKINVERSION>2.1</SKINVERSION><Extra><Author>nested</Author></Extra></INFO></Skin>");
    TOSDImagesOptions options;
    LoadAudioMeterParamsFromNode(&document.Root(), options);
    EXPECT_EQ(options.SkinAuthor, L" Ann ");
    EXPECT_EQ(options.SkinWebSite, L"w.example");
    EXPECT_EQ(options.SkinVersion, L"2.1");
    LoadAudioMeterParamsFromNode(nullptr, options);  // an absent element reads nothing
    EXPECT_EQ(options.SkinAuthor, L" Ann ");
}

// Each test gets its own captured log, fresh options, a cleared loaded flag and a scratch folder
// for descriptions written on the spot.
class LoadParams : public ::testing::Test {
protected:
    CapturedLog log;
    TOSDImagesOptions options;
    bool loaded = false;

    TempFolder scratch;

    std::wstring WriteDescription(const std::wstring& name, const std::string& xml)
    {
        const std::wstring path = scratch / name;
        WriteFileBytes(path, xml);
        return path;
    }
};

// With loaded already true, the call returns true at once, even for a file that does not exist,
// and leaves the options and the log untouched.
TEST_F(LoadParams, AnAlreadyLoadedSkinIsNotReadAgain)
{
    options.PeakMeter.Max = 99;
    loaded = true;
    EXPECT_TRUE(LoadParamsFromXMLPro(TestData(L"skin-windows1252.xml"), options, loaded, SkinReadMeter));
    EXPECT_TRUE(LoadParamsFromXMLPro(TestData(L"gone.xml"), options, loaded, SkinReadMeter));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(options.PeakMeter.Max, 99);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(LoadParams, AMissingFileIsLoggedOnlyInDebugMode)
{
    options.PeakMeter.Max = 99;
    loaded = false;
    const std::wstring missing = TestData(L"gone.xml");
    EXPECT_FALSE(LoadParamsFromXMLPro(missing, options, loaded, SkinReadMeter));
    // An empty name under the test data folder fails the same way, without a log line.
    EXPECT_FALSE(LoadParamsFromXMLPro(TestData(L""), options, loaded, SkinReadMeter));
    EXPECT_TRUE(log.Messages().empty());

    // Only with DebugMode set does a missing file produce a log line; the result, the flag and the
    // options are the same either way.
    DebugMode = true;
    EXPECT_FALSE(LoadParamsFromXMLPro(missing, options, loaded, SkinReadMeter));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(options.PeakMeter.Max, 99);
    EXPECT_EQ(log.Messages(),
              std::vector<std::wstring>{L"Error LoadParamsFromXMLPro: FileName " + missing + L" does not exists"});
}

TEST_F(LoadParams, AMalformedFileIsLoggedAndKeepsThePreviousValues)
{
    ASSERT_TRUE(LoadParamsFromXMLPro(TestData(L"skin-windows1252.xml"), options, loaded, SkinReadMeter));
    loaded = false;
    const std::wstring broken = TestData(L"skin-malformed.xml");
    EXPECT_FALSE(LoadParamsFromXMLPro(broken, options, loaded, SkinReadMeter));
    EXPECT_FALSE(loaded);
    // The failed parse leaves Max 25 and omsStereo from the first load, so the options are reset
    // only after a file has parsed. In the UTF-16 case below, a good parse clears them.
    EXPECT_EQ(options.PeakMeter.Max, 25);
    EXPECT_EQ(options.PeakMeter.Style, omsStereo);

    const auto messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The parser's own error text follows this prefix, so only the prefix is compared and the
    // message must be longer than it.
    const std::wstring prefix = L"Error LoadParamsFromXMLPro: FileName = " + broken + L", Malformed XML: ";
    EXPECT_EQ(messages[0].substr(0, prefix.size()), prefix) << Narrow(messages[0]);
    EXPECT_GT(messages[0].size(), prefix.size());

    DebugMode = true;
    // In debug mode the same failure still logs a line and then throws Exception, with loaded left
    // false.
    EXPECT_THROW(LoadParamsFromXMLPro(broken, options, loaded, SkinReadMeter), Exception);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(log.Messages().size(), 2u);
}

// The windows-1252 and UTF-16 files are decoded as their declarations say, and the non-ASCII text
// reaches the options as wide characters.
TEST_F(LoadParams, ReadsTheEncodingTheFileDeclares)
{
    EXPECT_TRUE(LoadParamsFromXMLPro(TestData(L"skin-windows1252.xml"), options, loaded, SkinReadMeter));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(options.SkinAuthor, L"Jos\u00e9 Mar\u00eda M\u00fcller \u20ac");
    EXPECT_EQ(options.SkinWebSite, L"caf\u00e9.example");
    EXPECT_EQ(options.PeakMeter.Max, 25);

    // Clearing loaded is what lets the second file be read at all.
    loaded = false;
    EXPECT_TRUE(LoadParamsFromXMLPro(TestData(L"skin-utf16.xml"), options, loaded, SkinReadMeter));
    EXPECT_EQ(options.SkinAuthor, L"\u00c7a va \u2014 \u00f1and\u00fa");
    EXPECT_EQ(options.PeakMeter.Orientation, ooVertical);
    EXPECT_EQ(options.PeakMeter.LeftPos, (TPoint{31, 7}));
    EXPECT_EQ(options.PeakMeter.Max, -1);          // reset before reading
    EXPECT_EQ(options.PeakMeter.Style, omsMono);   // so the first file's values are gone
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(LoadParams, ADescriptionWithoutInfoKeepsThePreviousAuthor)
{
    ASSERT_TRUE(LoadParamsFromXMLPro(TestData(L"skin-windows1252.xml"), options, loaded, SkinReadMeter));
    loaded = false;
    const auto plain = WriteDescription(L"plain.xml", "<Skin><PeakMeter><METERMAX>8</METERMAX></PeakMeter></Skin>");
    EXPECT_TRUE(LoadParamsFromXMLPro(plain, options, loaded, SkinReadMeter));
    // With no INFO element the author from the earlier file survives although the peak meter
    // values are replaced, so the reset leaves the info strings alone.
    EXPECT_EQ(options.SkinAuthor, L"Jos\u00e9 Mar\u00eda M\u00fcller \u20ac");
    EXPECT_EQ(options.PeakMeter.Max, 8);
}

TEST_F(LoadParams, AnUnknownModeResetsAndReadsNothing)
{
    options.PeakMeter.Max = 99;
    // A mode other than SkinReadMeter still marks the skin loaded and resets the peak meter,
    // turning the Max of 99 back into -1, but takes nothing from the file.
    EXPECT_TRUE(LoadParamsFromXMLPro(TestData(L"skin-windows1252.xml"), options, loaded, 7));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(options.PeakMeter.Max, -1);
    EXPECT_EQ(options.SkinAuthor, L"");
}

// Width and height from a PNG's header.
struct PictureSize {
    int width = 0;
    int height = 0;
};

// The signature's bytes 1 to 3 spell "PNG", and the IHDR chunk that follows holds width and height
// as big-endian 32-bit values at offsets 16 and 20. A file shorter than 24 bytes or without that
// signature gives 0 by 0.
PictureSize PngSize(const std::wstring& path)
{
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {};
    // Joins four bytes, most significant first; each byte is made unsigned before shifting so that
    // a high byte cannot sign-extend.
    auto at = [&](std::size_t offset) {
        return (static_cast<unsigned char>(bytes[offset]) << 24) | (static_cast<unsigned char>(bytes[offset + 1]) << 16) |
               (static_cast<unsigned char>(bytes[offset + 2]) << 8) | static_cast<unsigned char>(bytes[offset + 3]);
    };
    return {static_cast<int>(at(16)), static_cast<int>(at(20))};
}

bool Exists(const std::wstring& path) { return PathExists(path); }

// Built by plain concatenation, so BRIMLO_DIST_DIR must already end in a separator.
const std::wstring ShippedSkinsFolder = std::wstring(BRIMLO_DIST_DIR) + L"Meter Skins\\";

// Lists the subfolders directly inside the shipped skins folder, skipping "." and "..". When the
// search fails the list is empty, and the test below stops at its first assertion.
std::vector<std::wstring> ShippedSkinNames()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((ShippedSkinsFolder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

TEST(ShippedSkins, ReadCleanlyAndFitTheirPictures)
{
    const auto names = ShippedSkinNames();
    ASSERT_FALSE(names.empty());
    bool haveDefault = false, haveVertical = false, haveStrip = false;
    for (const auto& name : names) {
        SCOPED_TRACE(Narrow(name));
        const std::wstring folder = ShippedSkinsFolder + name + L"\\";
        CapturedLog log;
        DebugMode = true;  // any failure would also throw
        TOSDImagesOptions options;
        bool loaded = false;
        // Every shipped skin must load without a log line, with a positive Max and a non-empty
        // author.
        ASSERT_TRUE(LoadParamsFromXMLPro(folder + L"Skin.xml", options, loaded, SkinReadMeter));
        EXPECT_TRUE(log.Messages().empty());
        const auto& peak = options.PeakMeter;
        EXPECT_GT(peak.Max, 0);
        EXPECT_FALSE(options.SkinAuthor.empty());

        // The level pictures come either as separate left and right files or as one meter_all.png
        // shared by both channels.
        for (const wchar_t* file : {L"skin.xml", L"preview.png", L"back.png", L"glass.png", L"gloss.png"})
            EXPECT_TRUE(Exists(folder + file)) << Narrow(file);
        const PictureSize preview = PngSize(folder + L"preview.png");
        EXPECT_TRUE(preview.width > 0 && preview.width <= 94 && preview.height > 0 && preview.height <= 56);

        const PictureSize back = PngSize(folder + L"back.png");
        // The glass overlay must match the background's width and the gloss overlay its height.
        EXPECT_EQ(PngSize(folder + L"glass.png").width, back.width);
        EXPECT_EQ(PngSize(folder + L"gloss.png").height, back.height);
        const bool split = Exists(folder + L"meter_left.png") && Exists(folder + L"meter_right.png");
        ASSERT_TRUE(split || Exists(folder + L"meter_all.png"));
        const PictureSize left = PngSize(folder + (split ? L"meter_left.png" : L"meter_all.png"));
        const PictureSize right = PngSize(folder + (split ? L"meter_right.png" : L"meter_all.png"));

        // The part of a level picture that is drawn at one time.
        auto shown = [&](PictureSize picture) {
            // For a strip orientation the picture holds Max + 1 frames stacked down or across, and
            // one frame is drawn at a time. With Max 25, a strip 260 pixels high must divide by 26
            // and shows frames 10 pixels high. Other orientations use the whole picture.
            if (peak.Orientation == ooBitStripBottom) {
                EXPECT_EQ(picture.height % (peak.Max + 1), 0);
                picture.height /= peak.Max + 1;
            } else if (peak.Orientation == ooBitStripRight) {
                EXPECT_EQ(picture.width % (peak.Max + 1), 0);
                picture.width /= peak.Max + 1;
            }
            return picture;
        };
        // A picture fits when it is placed at a non-negative point and its far corner lies inside
        // the background.
        auto fits = [&](TPoint at, PictureSize picture) {
            return at.X >= 0 && at.Y >= 0 && at.X + picture.width <= back.width && at.Y + picture.height <= back.height;
        };
        EXPECT_TRUE(fits(peak.LeftPos, shown(left)));
        // The right channel's position is checked only for a stereo skin.
        if (peak.Style == omsStereo) {
            EXPECT_TRUE(fits(peak.RightPos, shown(right)));
        }

        // The skin in this folder must be the stereo, horizontal one with separate left and right
        // pictures.
        if (name == L"Divud Erav") {
            haveDefault = true;
            EXPECT_EQ(peak.Style, omsStereo);
            EXPECT_EQ(peak.Orientation, ooHorizontal);
            EXPECT_TRUE(split);
        }
        haveVertical = haveVertical || peak.Orientation == ooVertical;
        // Records whether some skin uses a strip orientation drawn from one shared meter_all.png.
        haveStrip = haveStrip || ((peak.Orientation == ooBitStripBottom || peak.Orientation == ooBitStripRight) &&
                                  !split && Exists(folder + L"meter_all.png"));
    }
    // The shipped skins must include the named skin, a vertical one and a strip one drawn from a
    // shared picture.
    EXPECT_TRUE(haveDefault);
    EXPECT_TRUE(haveVertical);
    EXPECT_TRUE(haveStrip);
}

}  // namespace
