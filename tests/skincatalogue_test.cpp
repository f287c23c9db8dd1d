// The skin catalogue: which folders of "Meter Skins" are skins, what each
// entry carries, and which skin ends up current.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/SkinCatalogue.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"
#include "meter/MeterPicture.h"
#include "support/SkinFixture.h"
#include "support/TestSupport.h"
#include "support/uOptions.h"
#include "xml/XmlDocument.h"

namespace {

using testing_support::TempFolder;
using testing_support::WriteFileBytes;
using testing_support::WriteSkin;

class SkinCatalogueTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gdiplus_ = new TGdiplusSession; }
    static void TearDownTestSuite() { delete gdiplus_; }

    void SetUp() override
    {
        OptionsFolder = options_.Path();
        CreateDirectoryW(skins_.c_str(), nullptr);
    }
    void TearDown() override { OptionsFolder.clear(); }

    std::vector<std::string> LogLines() const { return testing_support::ReadTextLines(options_ / L"Errors.log"); }

    // The log holds a line for the skin left out of the list, saying what it says of its picture.
    void ExpectSkinLogLine(const wchar_t* skin, const char* says) const
    {
        const std::string name(skin, skin + wcslen(skin));
        const auto lines = LogLines();
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("Error LoadMeterSkinsList: Meter Skin Name = " + name + ", ") != std::string::npos;
        });
        ASSERT_NE(line, lines.end()) << name;
        EXPECT_NE(line->find(says), std::string::npos) << *line;
    }

    static std::set<std::wstring> Names(const TMeterSkinList& list)
    {
        std::set<std::wstring> names;
        for (const auto& skin : list.Skins) names.insert(skin->Name());
        return names;
    }

    TempFolder options_;
    TempFolder root_;
    const std::wstring skins_ = root_ / L"Meter Skins\\";
    static TGdiplusSession* gdiplus_;
};

TGdiplusSession* SkinCatalogueTest::gdiplus_ = nullptr;

TEST_F(SkinCatalogueTest, OnlyFoldersWithDescriptionAndPreviewAreSkins)
{
    WriteSkin(skins_ + L"Alpha\\");
    testing_support::SkinFixture beta;
    beta.Author = L"Beta's author";
    beta.WebSite = L"https://beta.example/";
    WriteSkin(skins_ + L"Beta\\", beta);
    testing_support::SkinFixture noPreview;
    noPreview.Preview = false;
    WriteSkin(skins_ + L"XmlOnly\\", noPreview);
    WriteFileBytes(skins_ + L"readme.txt", "not a skin");
    WriteSkin(skins_ + L"Broken\\");
    WriteFileBytes(skins_ + L"Broken\\skin.xml", "<Skin><Info>");

    TOSDSkinInfo current(L"Beta");
    TMeterSkinList list;
    LoadMeterSkinsList(skins_, current, list);

    EXPECT_EQ(Names(list), (std::set<std::wstring>{L"Alpha", L"Beta"}));
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Error LoadMeterSkinsList: Meter Skin Name = Broken, "), std::string::npos);

    ASSERT_GE(list.Selected, 0);
    const TOSDSkinInfo& selected = *list.Skins[static_cast<size_t>(list.Selected)];
    EXPECT_EQ(selected.Name(), L"Beta");
    EXPECT_EQ(selected.FullPath(), skins_ + L"Beta\\");
    EXPECT_EQ(selected.Author(), L"Beta's author");
    EXPECT_EQ(selected.WebSite(), L"https://beta.example/");
    EXPECT_EQ(selected.SkinPreviewIcon().Width(), 94);
    EXPECT_EQ(current.FullPath(), skins_ + L"Beta\\") << "the current skin takes its folder from the list";
    EXPECT_EQ(current.Author(), L"Beta's author");
    EXPECT_EQ(current.SkinPreviewIcon().Height(), 56);
    EXPECT_FALSE(list.NoSkins);
}

TEST_F(SkinCatalogueTest, OnlySkinsTheMeterCanShowAreListed)
{
    // Each skin starts complete (without glass and gloss), then its files change: a file with
    // no bytes is removed, "picture" writes a good picture, other bytes are written as they are.
    constexpr const char* Removed = nullptr;
    const struct {
        const wchar_t* name;
        std::vector<std::pair<const wchar_t*, const char*>> changes;
        const char* refused;  // what its log line says of the picture; null when the skin is listed
    } cases[] = {
        {L"Complete", {}, nullptr},
        {L"NoPictures", {{L"back.png", Removed}, {L"meter_left.png", Removed}, {L"meter_right.png", Removed}},
         "the meter picture \"back.png\" is missing"},
        {L"BadBackground", {{L"back.png", "not a picture"}},
         "the meter picture \"back.png\" is refused: it is not a PNG file"},
        {L"NoRightLevel", {{L"meter_right.png", Removed}}, "the meter picture \"meter_right.png\" is missing"},
        {L"SharedLevel", {{L"meter_left.png", Removed}, {L"meter_right.png", Removed}, {L"meter_all.png", "picture"}}, nullptr},
        {L"BadSharedLevel",
         {{L"meter_left.png", Removed}, {L"meter_right.png", Removed}, {L"meter_all.png", "\x89PNG\r\n\x1a\n"}},
         "the meter picture \"meter_all.png\" is refused: it does not start with a picture header"},
    };
    std::set<std::wstring> listed;
    for (const auto& c : cases) {
        const std::wstring folder = skins_ + c.name + L"\\";
        WriteSkin(folder);
        for (const auto& [file, bytes] : c.changes) {
            if (!bytes)
                DeleteFileW((folder + file).c_str());
            else if (std::string(bytes) == "picture")
                testing_support::WriteSolidPng(folder + file, 100, 10, testing_support::SkinRed);
            else
                WriteFileBytes(folder + file, bytes);
        }
        if (!c.refused) listed.insert(c.name);
    }

    TOSDSkinInfo current(L"NoPictures");
    TMeterSkinList list;
    LoadMeterSkinsList(skins_, current, list);

    EXPECT_EQ(Names(list), listed);
    for (const auto& c : cases) {
        if (c.refused) ExpectSkinLogLine(c.name, c.refused);
    }
    EXPECT_TRUE(listed.count(current.Name())) << "a stored skin the meter cannot show does not stay current";
}

// Pictures other tools write keep their skin listed and current; a picture the meter refuses
// is named with the reason, and one that is sound in structure is listed (it is decoded only
// when the skin is taken).
TEST_F(SkinCatalogueTest, StoredSkinWithLargePictureMetadataStaysCurrent)
{
    const std::string sound = testing_support::SolidPngBytes(120, 40, testing_support::SkinBlue);
    const std::string xmp = "XML:com.adobe.xmp" + std::string(4, '\0') + std::string(1700000, ' ');
    const struct {
        const wchar_t* name;
        std::string back;
        const char* refused;  // what the log line says of back.png; null when the skin is listed
    } cases[] = {
        {L"Metadata", std::string(sound).insert(33, testing_support::Chunk("iTXt", xmp)), nullptr},
        {L"Huge", testing_support::WithPictureSize(sound, 100000, 3000),
         "the meter picture \"back.png\" is refused: the picture is 100000 x 3000 pixels"},
        {L"Undecodable", testing_support::MakePng({120, 40}, std::string(40, 'a')), nullptr},
    };
    for (const auto& c : cases) {
        WriteSkin(skins_ + c.name + L"\\");
        WriteFileBytes(skins_ + c.name + L"\\back.png", c.back);
    }

    TOSDSkinInfo current(L"Metadata");
    current.SetFullPath(skins_ + L"Metadata\\");
    TMeterSkinList list;
    LoadMeterSkinsList(skins_, current, list);

    EXPECT_EQ(Names(list), (std::set<std::wstring>{L"Metadata", L"Undecodable"}));
    ASSERT_GE(list.Selected, 0);
    EXPECT_EQ(list.Skins[static_cast<size_t>(list.Selected)]->Name(), L"Metadata");
    EXPECT_EQ(current.Name(), L"Metadata");
    for (const auto& c : cases) {
        if (c.refused) ExpectSkinLogLine(c.name, c.refused);
    }
    for (const auto& line : LogLines()) EXPECT_EQ(line.find("missing"), std::string::npos) << line;
}

TEST_F(SkinCatalogueTest, CurrentSkinIsAdoptedOnlyByItsExactName)
{
    WriteSkin(skins_ + L"Alpha\\");
    WriteSkin(skins_ + L"Beta\\");

    TOSDSkinInfo current(L"beta");
    TMeterSkinList list;
    LoadMeterSkinsList(skins_, current, list);

    ASSERT_EQ(list.Selected, 0) << "with no folder of its own the first skin becomes current";
    EXPECT_EQ(current.Name(), list.Skins[0]->Name());
    EXPECT_EQ(current.FullPath(), list.Skins[0]->FullPath());
}

TEST_F(SkinCatalogueTest, CurrentFolderThatIsNoSkinSelectsNothing)
{
    WriteSkin(skins_ + L"Alpha\\");
    TOSDSkinInfo current(L"Elsewhere");
    current.SetFullPath(root_.Path());  // exists, but is not in the list
    TMeterSkinList list;
    LoadMeterSkinsList(skins_, current, list);
    EXPECT_EQ(list.Skins.size(), 1u);
    EXPECT_EQ(list.Selected, -1);
    EXPECT_EQ(current.Name(), L"Elsewhere");
    EXPECT_FALSE(list.NoSkins);
}

TEST_F(SkinCatalogueTest, NoSkinsLeavesTheCurrentSkinWithoutAFolder)
{
    for (const bool folderExists : {true, false}) {
        SCOPED_TRACE(folderExists ? "empty Meter Skins" : "no Meter Skins");
        if (!folderExists) RemoveDirectoryW(skins_.c_str());
        TOSDSkinInfo current(L"Divud Erav");
        TMeterSkinList list;
        LoadMeterSkinsList(skins_, current, list);
        EXPECT_TRUE(list.NoSkins);
        EXPECT_TRUE(list.Skins.empty());
        EXPECT_EQ(list.Selected, -1);
        EXPECT_EQ(current.FullPath(), L"") << "nothing may be loaded from the current folder";
    }
}

// A preview that would crash the decoder or cost it gigabytes leaves its skin
// out of the list like any broken skin, with one log line naming the file.
TEST_F(SkinCatalogueTest, HostilePreviewsLeaveTheirSkinsOut)
{
    WriteSkin(skins_ + L"Sound\\");
    const auto hostile = testing_support::HostilePngs();
    for (const auto& png : hostile) {
        const std::wstring folder = skins_ + std::wstring(png.Name, png.Name + std::strlen(png.Name)) + L"\\";
        WriteSkin(folder);
        WriteFileBytes(folder + L"preview.png", png.Bytes);
    }

    TOSDSkinInfo current(L"Sound");
    TMeterSkinList list;
    LoadMeterSkinsList(skins_, current, list);

    EXPECT_EQ(Names(list), (std::set<std::wstring>{L"Sound"}));
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), hostile.size());
    for (const auto& png : hostile) {
        const std::string line = std::string("Error LoadMeterSkinsList: Meter Skin Name = ") + png.Name +
                                 ", The picture \"";
        const std::string refused = std::string(png.Name) + "\\preview.png\" is refused: ";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) {
                                    return l.find(line) != std::string::npos && l.find(refused) != std::string::npos;
                                }),
                  1)
            << png.Name;
    }
}

// The skin the meter starts with, found without building the list: the stored skin by its
// exact folder name when the list would hold it and the meter can show it, otherwise the first
// folder that passes both.
TEST_F(SkinCatalogueTest, TheStartSkinIsTheStoredOneOrTheFirstTheMeterCanShow)
{
    const std::string undecodable = testing_support::UndecodablePngBytes(120, 40);
    WriteSkin(skins_ + L"Alpha\\");
    WriteSkin(skins_ + L"Beta\\");
    WriteSkin(skins_ + L"Undecodable\\");
    WriteFileBytes(skins_ + L"Undecodable\\back.png", undecodable);
    testing_support::SkinFixture noPreview;
    noPreview.Preview = false;
    WriteSkin(skins_ + L"NoPreview\\", noPreview);
    const std::set<std::wstring> showable{L"Alpha", L"Beta"};

    const struct {
        const wchar_t* stored;
        bool kept;
    } cases[] = {
        {L"Beta", true},
        {L"beta", false},          // another letter case
        {L"Undecodable", false},   // listed, but the meter cannot show it
        {L"NoPreview", false},     // not listed
        {L"Gone", false},
        {L"", false},
        {L"..\\Meter Skins\\Beta", false},  // a path, not a folder name
        {L"B*", false},                      // a pattern
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.stored)));
        TOSDSkinInfo current(c.stored);
        const TSettledStartSkin settled = SettleStartSkin(skins_, current, std::chrono::steady_clock::now());
        ASSERT_TRUE(settled.Skin);
        EXPECT_FALSE(settled.StoredHeld);
        if (c.kept) {
            EXPECT_EQ(current.Name(), c.stored);
        }
        EXPECT_TRUE(showable.count(current.Name())) << testing::PrintToString(current.Name());
        EXPECT_EQ(current.FullPath(), skins_ + current.Name() + L"\\");
        EXPECT_EQ(current.Author(), L"Test author");
    }

    // No folder the meter can show: the stored skin stays as it was.
    const std::wstring others = root_ / L"Others\\";
    CreateDirectoryW(others.c_str(), nullptr);
    WriteSkin(others + L"Undecodable\\");
    WriteFileBytes(others + L"Undecodable\\back.png", undecodable);
    TOSDSkinInfo current(L"Undecodable");
    EXPECT_FALSE(SettleStartSkin(others, current, std::chrono::steady_clock::now()).Skin);
    EXPECT_EQ(current.Name(), L"Undecodable");
    EXPECT_EQ(current.FullPath(), L"");
}

// A skin read by its folder name as the start reads it: its descriptor without the preview, its
// options and pictures; a name the folder search does not give exactly, a folder that is no
// skin and a picture the meter cannot draw raise Exception, a file another handle holds until
// the read's wait ends raises EFileHeld. A failed read leaves Info as it was.
TEST_F(SkinCatalogueTest, ReadShowableSkinTellsAHeldSkinFromOneItCannotShow)
{
    testing_support::SkinFixture beta;
    beta.Author = L"Beta's author";
    beta.WebSite = L"https://beta.example/";
    WriteSkin(skins_ + L"Beta\\", beta);
    {
        TOSDSkinInfo info;
        const TMeterSkin skin = ReadShowableSkin(skins_, L"Beta", info);
        EXPECT_EQ(info.Name(), L"Beta");
        EXPECT_EQ(info.FullPath(), skins_ + L"Beta\\");
        EXPECT_EQ(info.Author(), L"Beta's author");
        EXPECT_EQ(info.WebSite(), L"https://beta.example/");
        EXPECT_TRUE(info.SkinPreviewIcon().Empty()) << "the preview is the catalogue's";
        ASSERT_TRUE(skin.Options);
        EXPECT_EQ(skin.Options->PeakMeter.Max, 100);
        EXPECT_EQ(skin.Pictures.Background->Width, 120u);
        EXPECT_TRUE(Drawable(skin.Pictures.MeterLeft.get()) && Drawable(skin.Pictures.MeterRight.get()));
    }

    WriteSkin(skins_ + L"Undecodable\\");
    WriteFileBytes(skins_ + L"Undecodable\\back.png", testing_support::UndecodablePngBytes(120, 40));
    testing_support::SkinFixture noPreview;
    noPreview.Preview = false;
    WriteSkin(skins_ + L"NoPreview\\", noPreview);
    WriteSkin(skins_ + L"Held\\");
    const struct {
        const wchar_t* name;
        const wchar_t* held;  // the file of the skin held meanwhile, if any
        bool raisesHeld;
    } cases[] = {
        {L"beta", nullptr, false},  {L"Gone", nullptr, false},        {L"..\\Meter Skins\\Beta", nullptr, false},
        {L"B*", nullptr, false},    {L"", nullptr, false},            {L"Undecodable", nullptr, false},
        {L"NoPreview", nullptr, false}, {L"Held", L"skin.xml", true}, {L"Held", L"back.png", true},
        {L"Held", L"meter_left.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name) + L" " + (c.held ? c.held : L"")));
        FileHandle held;
        if (c.held) {
            held.reset(CreateFileW((skins_ + c.name + L"\\" + c.held).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held);
        }
        TOSDSkinInfo info(L"Before");
        bool raisedHeld = false;
        std::wstring message;
        try {
            ReadShowableSkin(skins_, c.name, info);
            ADD_FAILURE() << "the skin was read";
        } catch (const EFileHeld& e) {
            raisedHeld = true;
            message = e.Message();
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(raisedHeld, c.raisesHeld) << testing::PrintToString(message);
        if (c.held) {
            EXPECT_NE(message.find(c.held), std::wstring::npos) << testing::PrintToString(message);
        }
        EXPECT_EQ(info.Name(), L"Before");
        EXPECT_EQ(info.FullPath(), L"");
    }
}

// The stored skin's files held by another program for a while, longer than a file read waits by
// itself but not to HeldUntil: the start waits and takes the stored skin, with nothing logged.
TEST_F(SkinCatalogueTest, AStoredSkinHeldForAWhileIsTakenOnceItIsFree)
{
    using namespace std::chrono;
    WriteSkin(skins_ + L"Alpha\\");
    WriteSkin(skins_ + L"Stored\\");
    constexpr auto HeldFor = milliseconds(HeldFileWaitMilliseconds + 500);
    for (const wchar_t* file : {L"skin.xml", L"back.png"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(file)));
        testing_support::FileHolder holder(skins_ + L"Stored\\" + file);
        ASSERT_TRUE(holder.Holding());
        const auto start = steady_clock::now();
        std::thread release([&] {
            std::this_thread::sleep_for(HeldFor);  // how long the other program holds the file
            EXPECT_TRUE(holder.Release());
        });
        TOSDSkinInfo current(L"Stored");
        const TSettledStartSkin settled = SettleStartSkin(skins_, current, start + seconds(30));
        const auto spent = steady_clock::now() - start;
        release.join();
        EXPECT_TRUE(settled.Skin);
        EXPECT_FALSE(settled.StoredHeld);
        EXPECT_EQ(current.Name(), L"Stored");
        EXPECT_EQ(current.FullPath(), skins_ + L"Stored\\");
        EXPECT_GE(spent, HeldFor) << "taken before the file was free";
        EXPECT_LT(spent, seconds(30));
    }
    EXPECT_TRUE(LogLines().empty()) << LogLines().front();
}

// The stored skin's files still held at HeldUntil: the start waited that long, logs it once,
// marks the stored skin held and takes another skin, whose descriptor Current takes. Without
// another skin there is none, and Current stays as it was.
TEST_F(SkinCatalogueTest, AStoredSkinStillHeldAtHeldUntilGetsAStandIn)
{
    using namespace std::chrono;
    const std::wstring lone = root_ / L"Lone\\";
    CreateDirectoryW(lone.c_str(), nullptr);
    for (const std::wstring& folder : {skins_, lone}) WriteSkin(folder + L"Stored\\");
    WriteSkin(skins_ + L"Alpha\\");
    for (const std::wstring& folder : {skins_, lone}) {
        const bool standIn = folder == skins_;
        SCOPED_TRACE(standIn ? "another skin" : "no other skin");
        DeleteFileW((options_ / L"Errors.log").c_str());
        testing_support::FileHolder holder(folder + L"Stored\\back.png");
        ASSERT_TRUE(holder.Holding());
        TOSDSkinInfo current(L"Stored");
        const auto heldUntil = steady_clock::now() + milliseconds(400);
        const TSettledStartSkin settled = SettleStartSkin(folder, current, heldUntil);
        EXPECT_GE(steady_clock::now(), heldUntil) << "gave up before HeldUntil";
        EXPECT_TRUE(settled.StoredHeld);
        EXPECT_EQ(settled.Skin.has_value(), standIn);
        EXPECT_EQ(current.Name(), standIn ? L"Alpha" : L"Stored");
        EXPECT_EQ(current.FullPath(), standIn ? folder + L"Alpha\\" : L"");
        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Error SettleStartSkin: Meter Skin Name = Stored, the meter picture \"back.png\" "
                                "cannot be read: "),
                  std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find("another skin is shown until it is free"), std::string::npos) << lines[0];
    }
}

// Looking for a stand-in, a skin another program holds is passed over without waiting for it:
// the next one is taken sooner than one read's own wait for a held file.
TEST_F(SkinCatalogueTest, AHeldSkinIsPassedOverAtOnceForAStandIn)
{
    using namespace std::chrono;
    WriteSkin(skins_ + L"Alpha\\");
    WriteSkin(skins_ + L"Beta\\");
    std::vector<std::wstring> order;  // as the folder search gives them
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((skins_ + L"*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        if (found.cFileName[0] != L'.') order.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    ASSERT_EQ(order.size(), 2u);
    {
        TOSDSkinInfo warm;  // the parser and decoder are loaded before the time is taken
        ReadShowableSkin(skins_, order[1], warm);
    }

    for (const wchar_t* file : {L"skin.xml", L"meter_right.png"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(file)));
        testing_support::FileHolder holder(skins_ + order[0] + L"\\" + file);
        ASSERT_TRUE(holder.Holding());
        TOSDSkinInfo current(L"Gone");
        const auto start = steady_clock::now();
        const TSettledStartSkin settled = SettleStartSkin(skins_, current, start + seconds(30));
        const auto spent = steady_clock::now() - start;
        EXPECT_TRUE(settled.Skin);
        EXPECT_FALSE(settled.StoredHeld);
        EXPECT_EQ(current.Name(), order[1]);
        EXPECT_LT(spent, milliseconds(HeldFileWaitMilliseconds)) << "the held skin was waited for";
    }
    EXPECT_TRUE(LogLines().empty()) << LogLines().front();
}

// Whether a skin's files are held is asked of exactly the files the start's read opens, each
// with that read's sharing, while another process holds one: the description (read sharing
// reading and writing, not deleting) and the pictures the meter draws (read sharing all three).
// The preview, a shared level picture that the skin's own ones make unused and any other file
// of the folder do not count. The read agrees: it raises EFileHeld exactly where the check says
// held, and reads the skin everywhere else.
TEST_F(SkinCatalogueTest, SkinFilesHeldAsksOfTheFilesTheReadOpensWithItsSharing)
{
    struct Holder {
        const char* name;
        testing_support::FileHolder::Mode mode;
    };
    const Holder exclusive{"reading and writing, sharing nothing", {}};
    const Holder keepsDelete{"with delete access, sharing reading and writing",
                             {GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE}};
    const Holder readsSharingReads{"reading, sharing reading", {GENERIC_READ, FILE_SHARE_READ}};
    const std::wstring own = skins_ + L"Own\\";
    WriteSkin(own);
    for (const wchar_t* overlay : {L"glass.png", L"gloss.png", L"meter_all.png"})
        testing_support::WriteSolidPng(own + overlay, 120, 40, testing_support::SkinRed);
    WriteFileBytes(own + L"notes.txt", "the author's notes");
    const std::wstring shared = skins_ + L"Shared\\";
    WriteSkin(shared);
    DeleteFileW((shared + L"meter_left.png").c_str());
    DeleteFileW((shared + L"meter_right.png").c_str());
    testing_support::WriteSolidPng(shared + L"meter_all.png", 100, 10, testing_support::SkinRed);

    const struct {
        const wchar_t* skin;
        const wchar_t* file;
        Holder holder;
        bool held;
    } cases[] = {
        {L"Own", L"preview.png", exclusive, false},
        {L"Own", L"notes.txt", exclusive, false},
        {L"Own", L"meter_all.png", exclusive, false},  // the skin's own level pictures are read
        {L"Own", L"skin.xml", readsSharingReads, false},
        {L"Own", L"glass.png", keepsDelete, false},  // a picture's read shares deleting
        {L"Own", L"skin.xml", keepsDelete, true},
        {L"Own", L"skin.xml", exclusive, true},
        {L"Own", L"back.png", exclusive, true},
        {L"Own", L"meter_left.png", exclusive, true},
        {L"Own", L"meter_right.png", exclusive, true},
        {L"Own", L"gloss.png", exclusive, true},
        {L"Shared", L"meter_all.png", exclusive, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.skin) + L"\\" + c.file) << " held "
                                        << c.holder.name);
        const std::wstring folder = skins_ + c.skin + L"\\";
        testing_support::FileHolder holder(folder + c.file, c.holder.mode);
        ASSERT_TRUE(holder.Holding()) << "the other program holds the file";
        EXPECT_EQ(SkinFilesHeld(folder), c.held);
        TOSDSkinInfo info;
        bool raisedHeld = false;
        try {
            ReadShowableSkin(skins_, c.skin, info);
        } catch (const EFileHeld&) {
            raisedHeld = true;
        } catch (const Exception& e) {
            ADD_FAILURE() << "the skin cannot be read: " << testing::PrintToString(e.Message());
        }
        EXPECT_EQ(raisedHeld, c.held) << "the read raises EFileHeld";
    }
}

// A read that must not wait (the main thread's) tries each file once: a held description or
// picture raises EFileHeld well within the wait a read makes by default.
TEST_F(SkinCatalogueTest, AReadThatMustNotWaitGivesUpOnAHeldFileAtOnce)
{
    using namespace std::chrono;
    WriteSkin(skins_ + L"Held\\");
    {
        TOSDSkinInfo warm;  // the parser and decoder are loaded before the time is taken
        ReadShowableSkin(skins_, L"Held", warm);
    }
    testing_support::WriteSolidPng(skins_ + L"Held\\gloss.png", 120, 40, testing_support::SkinRed);
    for (const wchar_t* file : {L"skin.xml", L"meter_left.png", L"gloss.png"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(file)));
        testing_support::FileHolder holder(skins_ + L"Held\\" + file);
        ASSERT_TRUE(holder.Holding()) << "the other program holds the file";
        TOSDSkinInfo info;
        const auto start = steady_clock::now();
        EXPECT_THROW(ReadShowableSkin(skins_, L"Held", info, 0), EFileHeld);
        EXPECT_LT(steady_clock::now() - start, milliseconds(HeldFileWaitMilliseconds / 2)) << "the read waited";
    }
}

// The list checks a skin's meter pictures by their PNG structure and decodes none of them: a
// picture of sound structure that does not decode is listed and refused when the skin is taken.
TEST_F(SkinCatalogueTest, TheListChecksPicturesByStructureTakingASkinDecodesThem)
{
    const std::wstring folder = skins_ + L"Undecodable\\";
    WriteSkin(folder);
    WriteFileBytes(folder + L"back.png", testing_support::UndecodablePngBytes(120, 40));
    TOSDSkinInfo current(L"Undecodable");
    TMeterSkinList list;
    LoadMeterSkinsList(skins_, current, list);
    EXPECT_EQ(Names(list), (std::set<std::wstring>{L"Undecodable"}));
    EXPECT_TRUE(UnsoundSkinPicture(folder).empty());
    EXPECT_THROW(CheckMeterSkin(folder), std::exception);

    WriteFileBytes(folder + L"meter_left.png", "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(UnsoundSkinPicture(folder), L"meter_left.png");
    DeleteFileW((folder + L"meter_left.png").c_str());
    EXPECT_EQ(UnsoundSkinPicture(folder), L"meter_left.png") << "neither its own picture nor the shared one";
}

TEST(FindSkinInfoValueTest, FirstNonEmptyValueUnderAnInfoElement)
{
    const struct {
        const char* xml;
        const wchar_t* author;
    } cases[] = {
        {"<Skin><Info><Author>Ann</Author></Info></Skin>", L"Ann"},
        {"<Skin><Info><Author></Author></Info><Other><Info><Author>Later</Author></Info></Other></Skin>", L"Later"},
        {"<Skin><info><AUTHOR>Cased</AUTHOR></info></Skin>", L"Cased"},
        {"<Skin><Info Author=\"attribute\"/></Skin>", L""},
        {"<Skin><Author>not under Info</Author></Skin>", L""},
        {"<Author>root</Author>", L""},
        {"<Skin><Info><Author>First<Author>inner</Author></Author></Info></Skin>", L"First"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const XmlDocument document = XmlDocument::LoadFromBytes(c.xml);
        EXPECT_EQ(FindSkinInfoValue(&document.Root(), L"Author"), c.author);
    }
    EXPECT_EQ(FindSkinInfoValue(nullptr, L"Author"), L"");
}

}  // namespace
