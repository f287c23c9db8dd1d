// The common controls and visual styles, looked up at run time: the program does not import
// them, the controls are still the version 6 ones that the manifest asks for, the calls reach
// the libraries, and where a library cannot be loaded each call answers as a failed call does.
#include <windows.h>
#include <commctrl.h>
#include <dbghelp.h>
#include <gtest/gtest.h>
#include <vssym32.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/Win32Helpers.h"
#include "support/TestSupport.h"
#include "ui/ControlLibraries.h"

using namespace testing_support;

namespace {

std::wstring ModulePath(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

// The names of the libraries that an executable imports, read from its import directory with the
// image mapped as the loader maps it.
std::vector<std::string> ImportedLibraries(const std::wstring& file)
{
    const LibraryHandle image(
        LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE));
    if (!image) return {};
    // A handle of a library loaded as a resource carries flags in its low bits.
    auto* const base = reinterpret_cast<BYTE*>(reinterpret_cast<ULONG_PTR>(image.get()) & ~ULONG_PTR{3});
    std::vector<std::string> names;
    ULONG size = 0;
    auto descriptor = static_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
        ImageDirectoryEntryToData(base, TRUE, IMAGE_DIRECTORY_ENTRY_IMPORT, &size));
    for (; descriptor && descriptor->Name != 0; ++descriptor)
        names.emplace_back(reinterpret_cast<const char*>(base + descriptor->Name));
    return names;
}

bool Imports(const std::vector<std::string>& imported, const wchar_t* library)
{
    for (const std::string& name : imported)
        if (SameTextIgnoringCase(FromUtf8(name), library)) return true;
    return false;
}

// Counts the private messages it sees and hands every message on.
LRESULT CALLBACK CountingSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    if (message == WM_APP) ++*reinterpret_cast<int*>(data);
    return ControlLibraries::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

// The loader brings in neither library before the program's first line.
TEST(Dist, ProgramImportsNeitherTheCommonControlsNorVisualStyles)
{
    const std::wstring program = std::filesystem::path(BRIMLO_DIST_DIR) / L"BrimloPeakMeter.exe";
    const std::vector<std::string> imported = ImportedLibraries(program);
    ASSERT_TRUE(Imports(imported, L"KERNEL32.dll")) << "the import directory was not read";
    for (const wchar_t* library : {L"COMCTL32.dll", L"UxTheme.dll"})
        EXPECT_FALSE(Imports(imported, library)) << ToUtf8(library);
}

// Loaded on first use, comctl32 comes from the version 6 assembly that the manifest names, and the
// standard controls the program creates are that library's.
TEST(ControlLibraries, CommonControlsAreTheVersionSixOfTheManifest)
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    ASSERT_TRUE(ControlLibraries::InitCommonControlsEx(&controls));
    const HMODULE library = ControlLibraries::CommonControlsLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(InCommonControlsVersionSixFolder(ModulePath(library))) << ToUtf8(ModulePath(library));

    for (const wchar_t* className : {L"Button", UPDOWN_CLASSW}) {
        const WindowHandle control(CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr,
                                                   GetModuleHandleW(nullptr), nullptr));
        ASSERT_TRUE(control) << ToUtf8(className);
        HMODULE owner = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(GetClassLongPtrW(control.get(), GCLP_WNDPROC)), &owner);
        EXPECT_EQ(owner, library) << ToUtf8(className) << "'s window procedure lies in " << ToUtf8(ModulePath(owner));
    }
}

// The calls reach the library: a subclass sees messages until it is removed, an image list takes
// pictures, and a theme opened for a button (where the system has one active) draws.
TEST(ControlLibraries, CallsReachTheLibraries)
{
    const WindowHandle window(CreateWindowExW(0, L"Static", L"abc", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr,
                                              GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(window);
    int seen = 0;
    ASSERT_TRUE(
        ControlLibraries::SetWindowSubclass(window.get(), CountingSubclass, 7, reinterpret_cast<DWORD_PTR>(&seen)));
    SendMessageW(window.get(), WM_APP, 0, 0);
    EXPECT_EQ(SendMessageW(window.get(), WM_GETTEXTLENGTH, 0, 0), 3) << "the subclass hands messages on";
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(ControlLibraries::RemoveWindowSubclass(window.get(), CountingSubclass, 7));
    SendMessageW(window.get(), WM_APP, 0, 0);
    EXPECT_EQ(seen, 1) << "removed";
    EXPECT_FALSE(ControlLibraries::RemoveWindowSubclass(window.get(), CountingSubclass, 7)) << "no longer there";

    const HIMAGELIST images = ControlLibraries::ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    ASSERT_NE(images, nullptr);
    const HDC screen = GetDC(nullptr);
    const GdiObject picture(CreateCompatibleBitmap(screen, 16, 16));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(ControlLibraries::ImageList_Add(images, static_cast<HBITMAP>(picture.get()), nullptr), 0);
    EXPECT_EQ(ControlLibraries::ImageList_Add(images, static_cast<HBITMAP>(picture.get()), nullptr), 1);
    EXPECT_TRUE(ControlLibraries::ImageList_Destroy(images));

    if (const HTHEME theme = ControlLibraries::OpenThemeData(window.get(), L"BUTTON")) {
        const MemoryDC dc(CreateCompatibleDC(nullptr));
        SIZE size{};
        EXPECT_EQ(ControlLibraries::GetThemePartSize(theme, dc.get(), BP_RADIOBUTTON, RBS_CHECKEDNORMAL, nullptr,
                                                     TS_TRUE, &size),
                  S_OK);
        EXPECT_GT(size.cx, 0);
        EXPECT_EQ(ControlLibraries::CloseThemeData(theme), S_OK);
    }
}

// Run in a process of its own in which Wine may load neither library (started by the test below).
TEST(ControlLibrariesMissing, InAProcessWithoutThem)
{
    if (!GetEnvironmentVariableW(L"BRIMLO_WITHOUT_CONTROL_LIBRARIES", nullptr, 0))
        GTEST_SKIP() << "started by the test below";
    ASSERT_EQ(ControlLibraries::CommonControlsLibrary(), nullptr) << "the library was loaded after all";
    // The manifest hands the standard classes to comctl32: without it only a class of our own is made.
    WNDCLASSEXW windowClass{sizeof(WNDCLASSEXW)};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ControlLibrariesPlainWindow";
    ASSERT_TRUE(RegisterClassExW(&windowClass));
    const WindowHandle window(CreateWindowExW(0, windowClass.lpszClassName, L"abc", WS_POPUP, 0, 0, 40, 20, nullptr,
                                              nullptr, windowClass.hInstance, nullptr));
    ASSERT_TRUE(window);
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    int seen = 0;
    const HDC screen = GetDC(nullptr);
    RECT rect{0, 0, 10, 10};
    SIZE size{};
    const struct {
        const char* call;
        bool failed;
    } cases[] = {
        {"InitCommonControlsEx", ControlLibraries::InitCommonControlsEx(&controls) == FALSE},
        {"SetWindowSubclass", ControlLibraries::SetWindowSubclass(window.get(), CountingSubclass, 1,
                                                                  reinterpret_cast<DWORD_PTR>(&seen)) == FALSE},
        {"RemoveWindowSubclass", ControlLibraries::RemoveWindowSubclass(window.get(), CountingSubclass, 1) == FALSE},
        {"DefSubclassProc answers as the window's default procedure",
         ControlLibraries::DefSubclassProc(window.get(), WM_GETTEXTLENGTH, 0, 0) == 3},
        {"ImageList_Create", ControlLibraries::ImageList_Create(16, 16, ILC_COLOR32, 2, 0) == nullptr},
        {"ImageList_Add", ControlLibraries::ImageList_Add(nullptr, nullptr, nullptr) == -1},
        {"ImageList_Destroy", ControlLibraries::ImageList_Destroy(nullptr) == FALSE},
        {"OpenThemeData", ControlLibraries::OpenThemeData(window.get(), L"BUTTON") == nullptr},
        {"GetThemePartSize", FAILED(ControlLibraries::GetThemePartSize(nullptr, screen, BP_RADIOBUTTON, 1, nullptr,
                                                                       TS_TRUE, &size))},
        {"DrawThemeBackground",
         FAILED(ControlLibraries::DrawThemeBackground(nullptr, screen, BP_RADIOBUTTON, 1, &rect, nullptr))},
        {"CloseThemeData", FAILED(ControlLibraries::CloseThemeData(nullptr))},
    };
    ReleaseDC(nullptr, screen);
    for (const auto& c : cases) EXPECT_TRUE(c.failed) << c.call;
    SendMessageW(window.get(), WM_APP, 0, 0);
    EXPECT_EQ(seen, 0) << "no subclass was set";
}

TEST(ControlLibrariesMissing, EachCallAnswersAsAFailedCall)
{
    // Wine's loader takes its overrides from the environment a process is started with (one that
    // CreateProcessW starts keeps the parent's), and refuses a library named without a load order:
    // the process is started from the host.
    TempFolder folder;
    const std::string output = HostPath(folder / L"output.txt"), result = HostPath(folder / L"result.txt");
    RunHostShell("WINEDLLOVERRIDES='comctl32,uxtheme=' BRIMLO_WITHOUT_CONTROL_LIBRARIES=1 wine '" +
                 HostPath(ModulePath(nullptr)) + "' --gtest_filter=ControlLibrariesMissing.InAProcessWithoutThem >'" +
                 output + "' 2>&1; echo $? >'" + result + "'");
    EXPECT_EQ(ReadFileBytes(folder / L"result.txt"), "0\n") << ReadFileBytes(folder / L"output.txt");
}
