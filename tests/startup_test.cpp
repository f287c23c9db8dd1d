// The program's start as seen from outside: one instance per logon, the hand-over of a second
// start, and the window finders that carry the commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

#include <shlobj.h>

#include "app/WindowCommands.h"
#include "support/uTools.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// A plain top-level window of a given class and caption that keeps the commands posted to it.
class CommandTarget {
public:
    CommandTarget(const std::wstring& className, const std::wstring& caption)
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className.c_str();
        RegisterClassW(&windowClass);  // may already exist from an earlier case
        handle_.reset(CreateWindowExW(0, className.c_str(), caption.c_str(), WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                      nullptr, windowClass.hInstance, nullptr));
    }
    HWND Handle() const { return handle_.get(); }
    // The WM_COMMAND messages waiting in the queue for this window, as (wParam, lParam).
    std::vector<std::pair<WPARAM, LPARAM>> TakeCommands()
    {
        std::vector<std::pair<WPARAM, LPARAM>> commands;
        MSG msg;
        while (PeekMessageW(&msg, handle_.get(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
            commands.emplace_back(msg.wParam, msg.lParam);
        return commands;
    }

private:
    WindowHandle handle_;
};

struct FinderCase {
    const char* name;
    const wchar_t* className;
    const wchar_t* caption;
    bool instanceFinderMatches;
    bool companionFinderMatches;
};

const FinderCase FinderCases[] = {
    {"ExactInstance", L"TFmMainKs", L"Brimlo Peak Meter", true, false},
    {"InstanceClassInOtherCase", L"tfmmainks", L"Brimlo Peak Meter", true, false},
    {"FamilyWordInOtherCase", L"TFmMainKs", L"brimlo peak meter", false, false},
    {"FamilyWordInsideCaption", L"TFmMainKs", L"Settings - Brimlo", true, false},
    {"ClassPrefixOnly", L"TFmMainKsX", L"Brimlo Peak Meter", false, false},
    {"ExactCompanion", L"TFmMain", L"Brimlo", false, true},
    {"CompanionClassInOtherCase", L"TFMMAIN", L"Brimlo Volume", false, true},
    {"NoFamilyWord", L"TFmMain", L"Volume Control", false, false},
};

class WindowFinders : public testing::TestWithParam<FinderCase> {};

TEST_P(WindowFinders, PostToMatchingWindowOnly)
{
    const FinderCase& c = GetParam();
    CommandTarget target(c.className, c.caption);
    ASSERT_TRUE(target.Handle());

    PostCommandToRunningInstance(1125);
    const auto toInstance = target.TakeCommands();
    PostCommandToCompanion(1131);
    const auto toCompanion = target.TakeCommands();

    using Commands = std::vector<std::pair<WPARAM, LPARAM>>;
    const Commands instanceExpected = c.instanceFinderMatches ? Commands{{1125, 0}} : Commands{};
    const Commands companionExpected = c.companionFinderMatches ? Commands{{1131, 0}} : Commands{};
    EXPECT_EQ(toInstance, instanceExpected);
    EXPECT_EQ(toCompanion, companionExpected);
}

INSTANTIATE_TEST_SUITE_P(Rules, WindowFinders, testing::ValuesIn(FinderCases),
                         [](const testing::TestParamInfo<FinderCase>& info) { return std::string(info.param.name); });

TEST(WindowFinders, OnlyTheFirstMatchInEnumerationOrderReceives)
{
    CommandTarget first(L"TFmMainKs", L"Brimlo one");
    CommandTarget second(L"TFmMainKs", L"Brimlo two");
    // EnumWindows visits top-level windows in z-order: the newest window comes first.
    PostCommandToRunningInstance(1125);
    const size_t received = first.TakeCommands().size() + second.TakeCommands().size();
    EXPECT_EQ(received, 1u);
}

TEST(WindowFinders, CompareOnlyTheFirst99Characters)
{
    const std::wstring longClass = L"TFmMainKs";
    // The family word beyond the 99th character is not seen.
    CommandTarget hidden(longClass, std::wstring(99, L'x') + L"Brimlo");
    PostCommandToRunningInstance(1125);
    EXPECT_TRUE(hidden.TakeCommands().empty());
    EXPECT_EQ(GetWindowCaption(hidden.Handle()).size(), 99u);

    CommandTarget longClassWindow(std::wstring(120, L'c'), L"Brimlo");
    EXPECT_EQ(GetWindowClassName(longClassWindow.Handle()), std::wstring(99, L'c'));
}

// Counts the windows that other processes create while it lives (WinEvent hook, out of context).
class WindowCreationWatch {
public:
    WindowCreationWatch()
    {
        created_ = 0;
        hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, OnEvent, 0, 0,
                                WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    }
    ~WindowCreationWatch() { UnhookWinEvent(hook_); }
    bool Active() const { return hook_ != nullptr; }
    int Created() const { return created_; }

private:
    static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD)
    {
        if (window && object == OBJID_WINDOW) ++created_;
    }
    static inline int created_ = 0;
    HWINEVENTHOOK hook_ = nullptr;
};

TEST(SecondStart, WindowCreationWatchSeesANewWindow)
{
    // The watch used below must be able to see a window made by another process.
    WindowCreationWatch watch;
    ASSERT_TRUE(watch.Active());
    TempFolder folder;
    ChildProcess companion(Quote(TestKitPath()) + L" companion " + Quote(folder / L"c.txt") + L" 2000");
    EXPECT_TRUE(WaitUntil([&] { return watch.Created() > 0; }, 10s));
}

TEST(SecondStart, PostsOneHandOverCommandAndEndsWithoutWindows)
{
    TempFolder folder;
    const std::wstring record = folder / L"instance.txt";
    ChildProcess instance(Quote(TestKitPath()) + L" instance " + Quote(record) + L" 30000");
    ASSERT_TRUE(WaitUntil([] { return FindTopLevelWindow(L"TFmMainKs", L"Brimlo") != nullptr; }, 20s));

    // A start that reads its settings first finds (and makes) the options folder in the profile.
    const std::wstring profileOptions = GetSpecialFolderPath(CSIDL_APPDATA) + L"\\Brimlo";
    RemoveTree(profileOptions);

    WindowCreationWatch watch;
    ChildProcess second(Quote(ProgramPath()));
    ASSERT_EQ(second.Wait(30s), 0u) << "the second start must end by itself";
    WaitUntil([] { return false; }, 300ms);  // let late events arrive
    EXPECT_EQ(watch.Created(), 0) << "the second start creates no window";
    EXPECT_FALSE(PathExists(profileOptions)) << "the second start reads no settings";
    ASSERT_TRUE(WaitUntil([&] { return !ReadTextLines(record).empty(); }, 5s));
    std::this_thread::sleep_for(300ms);
    EXPECT_THAT(ReadTextLines(record), testing::ElementsAre("1125 0"));
}

TEST(SecondStart, TheRealProgramKeepsRunningAndTheSecondEnds)
{
    ChildProcess first(Quote(ProgramPath()));
    ASSERT_TRUE(WaitUntil([&] { return FindTopLevelWindow(L"TFmMainKs", L"Brimlo Peak Meter") != nullptr; }, 30s));
    HWND mainForm = FindTopLevelWindow(L"TFmMainKs", L"Brimlo Peak Meter");
    EXPECT_FALSE(IsWindowVisible(mainForm)) << "the main form starts hidden";
    EXPECT_TRUE(PathExists(GetSpecialFolderPath(CSIDL_APPDATA) + L"\\Brimlo")) << "the first start finds its options folder";

    ChildProcess second(Quote(ProgramPath()));
    EXPECT_EQ(second.Wait(30s), 0u);
    EXPECT_EQ(first.Wait(500ms), static_cast<DWORD>(STILL_ACTIVE));
}

// Old Windows is refused with a message box; Wine pretends to be XP for an executable of that name.
TEST(OldWindows, ShowsTheMessageBoxAndEnds)
{
    TempFolder folder;
    const std::wstring exeName = L"BrimloPeakMeterOnXP.exe";
    ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), (folder / exeName).c_str(), FALSE));
    const std::wstring appDefaults = L"Software\\Wine\\AppDefaults\\" + exeName;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, appDefaults.c_str(), L"Version", REG_SZ, L"winxp64",
                              sizeof(L"winxp64")),
              ERROR_SUCCESS);

    ChildProcess oldSystem(Quote(folder / exeName), folder.Path());
    // The box's texts are filled in while it is being created: wait for the message itself.
    HWND box = nullptr;
    std::wstring message;
    const bool shown = WaitUntil(
        [&] {
            box = FindTopLevelWindow(L"#32770", L"Brimlo");
            for (HWND child = box ? FindWindowExW(box, nullptr, L"Static", nullptr) : nullptr; child;
                 child = FindWindowExW(box, child, L"Static", nullptr)) {
                wchar_t text[128] = {};
                GetWindowTextW(child, text, 128);
                if (std::wstring(text).find(L"Vista") != std::wstring::npos) message = text;
            }
            return !message.empty();
        },
        30s);
    EXPECT_TRUE(shown);
    EXPECT_EQ(message, L"Your system should be Windows Vista or higher");
    if (box) {
        EXPECT_EQ(GetWindowCaption(box), L"Brimlo");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    EXPECT_EQ(oldSystem.Wait(20s), 0u);
    EXPECT_EQ(FindTopLevelWindow(L"TFmMainKs", L"Brimlo"), nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, appDefaults.c_str());
}

// The names the executable imports from one DLL, read from its import directory.
std::vector<std::string> ImportedNames(const std::wstring& exePath, const char* dllName)
{
    const std::string image = ReadFileBytes(exePath);
    const auto at = [&image](size_t offset, size_t size) {
        if (offset + size > image.size()) throw std::runtime_error("truncated image");
        return image.data() + offset;
    };
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0, sizeof(IMAGE_DOS_HEADER)));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(at(dos->e_lfanew, sizeof(IMAGE_NT_HEADERS64)));
    const auto* sections = IMAGE_FIRST_SECTION(nt);
    const auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
                return rva - section.VirtualAddress + section.PointerToRawData;
        }
        throw std::runtime_error("address outside every section");
    };
    std::vector<std::string> names;
    const DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (size_t offset = fileOffset(importRva);; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(offset, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
        if (entry->Name == 0) break;
        if (_stricmp(at(fileOffset(entry->Name), 1), dllName) != 0) continue;
        const DWORD thunks = entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        for (size_t thunk = fileOffset(thunks);; thunk += sizeof(ULONGLONG)) {
            const ULONGLONG value = *reinterpret_cast<const ULONGLONG*>(at(thunk, sizeof(ULONGLONG)));
            if (value == 0) break;
            if (value & IMAGE_ORDINAL_FLAG64) continue;
            names.emplace_back(at(fileOffset(static_cast<DWORD>(value)) + 2, 1));
        }
    }
    return names;
}

// The loader of Windows XP x64 refuses an executable that imports what it lacks, before the
// program could show why it will not run; such entries are looked up at run time instead.
TEST(OldWindows, ProgramImportsNoKernelEntryNewerThanXP)
{
    const std::vector<std::string> imported = ImportedNames(ProgramPath(), "KERNEL32.dll");
    ASSERT_THAT(imported, testing::Contains("CreateFileW")) << "the import directory was read";
    for (const char* newer : {"CompareStringOrdinal", "GetFinalPathNameByHandleW", "GetTickCount64"})
        EXPECT_THAT(imported, testing::Not(testing::Contains(newer)));
}

}  // namespace
