// The companion's files seen by another reader while we save them: a thread
// that opens and reads the file over and over, as the companion does on its
// own schedule, counts every read that finds the file missing, empty or cut
// short while the program saves it a few hundred times. Each write alternates
// between two known contents, so every read must be exactly one of them.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "support/uIniFiles.h"
#include "support/uTools.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

const std::wstring Warning = L";Warning! Editing this file, can cause Brimlo to stop work";

// The bytes of a UTF-16 LE text file, as the companion and our full write keep it.
std::string Utf16File(const std::vector<std::wstring>& lines)
{
    std::string bytes = "\xFF\xFE";
    for (const auto& line : lines) {
        for (wchar_t c : line + L"\r\n") {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    }
    return bytes;
}

// A settings file of about the companion's size (some 17 KB as UTF-16) with the one value
// that the writes change; as the full write lays it out (the warning line first, a blank line
// after each section), or without blank lines, which the system's own INI writer drops.
std::vector<std::wstring> CompanionLines(const std::wstring& ourSection, const std::wstring& value, bool fullWrite)
{
    std::vector<std::wstring> lines;
    if (fullWrite) lines.push_back(Warning);
    auto section = [&](const std::wstring& name, const std::vector<std::wstring>& entries) {
        lines.push_back(L"[" + name + L"]");
        lines.insert(lines.end(), entries.begin(), entries.end());
        if (fullWrite) lines.emplace_back();
    };
    for (const wchar_t* name : {L"Main", L"OSD", L"Hotkeys", L"InterfaceColors"}) {
        std::vector<std::wstring> entries;
        for (int i = 0; i < 50; ++i) entries.push_back(L"Key" + std::to_wstring(i) + L"=companion value " + std::to_wstring(i));
        section(name, entries);
    }
    section(ourSection, {L"SkinName=" + value, L"Movable=1"});
    return lines;
}

struct TReadCounts {
    int reads = 0;
    int missing = 0;
    int empty = 0;
    int partial = 0;
};

// Reads the file in a loop, as another program would, until the writer is done.
TReadCounts ReadWhile(const std::wstring& file, const std::string& one, const std::string& other,
                      const std::function<void()>& writer)
{
    std::atomic<bool> writing{true};
    TReadCounts counts;
    std::thread reader([&] {
        while (writing) {
            HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                if (GetLastError() == ERROR_FILE_NOT_FOUND) ++counts.missing;
                continue;
            }
            std::string bytes(one.size() + other.size() + 1, '\0');
            DWORD got = 0;
            ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
            CloseHandle(handle);
            bytes.resize(got);
            ++counts.reads;
            if (bytes.empty()) {
                ++counts.empty;
            } else if (bytes != one && bytes != other) {
                ++counts.partial;
            }
            SwitchToThread();
        }
    });
    writer();
    writing = false;
    reader.join();
    return counts;
}

// Names of the files in a folder.
std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

TEST(ConcurrentReader, FindsTheWholeOldOrNewFileDuringEveryKindOfSave)
{
    constexpr int Saves = 300;
    enum class TWrite { Full, SingleKey, LanguageKey };
    const struct {
        const char* name;
        TWrite write;
        const wchar_t* file;
        const wchar_t* section;
    } cases[] = {
        {"full write of the settings", TWrite::Full, L"Config.ini", L"PeakMeter"},
        {"stored skin name", TWrite::SingleKey, L"Config.ini", L"PeakMeter"},
        {"missing text into a language file", TWrite::LanguageKey, L"Companion.lng", L"FmMainKs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::wstring file = folder / c.file;
        const bool fullWrite = c.write == TWrite::Full;
        const std::string one = Utf16File(CompanionLines(c.section, L"Alpha", fullWrite));
        const std::string other = Utf16File(CompanionLines(c.section, L"Beta Skin", fullWrite));
        WriteFileBytes(file, one);

        int failedSaves = 0;
        const TReadCounts counts = ReadWhile(file, one, other, [&] {
            for (int i = 1; i <= Saves; ++i) {
                const std::wstring value = i % 2 ? L"Beta Skin" : L"Alpha";
                try {
                    switch (c.write) {
                    case TWrite::Full: {
                        TMemIniFile ini(file);
                        ini.WriteString(c.section, L"SkinName", value);
                        ini.UpdateFile();
                        break;
                    }
                    case TWrite::SingleKey:
                        WriteIniString(file, c.section, L"SkinName", value);
                        break;
                    case TWrite::LanguageKey:
                        IniFiles::TInPlaceIniFile(file).WriteString(c.section, L"SkinName", value);
                        break;
                    }
                } catch (const std::exception&) {
                    ++failedSaves;
                }
            }
        });
        std::printf("%s: %d reads, %d missing, %d empty, %d partial, %d saves failed\n", c.name, counts.reads,
                    counts.missing, counts.empty, counts.partial, failedSaves);
        EXPECT_GT(counts.reads, Saves / 10) << "the reader read along";
        EXPECT_EQ(counts.missing, 0) << "of " << counts.reads << " reads";
        EXPECT_EQ(counts.empty, 0) << "of " << counts.reads << " reads";
        EXPECT_EQ(counts.partial, 0) << "of " << counts.reads << " reads";
        EXPECT_EQ(failedSaves, 0);
        EXPECT_TRUE(ReadFileBytes(file) == (Saves % 2 ? other : one)) << "the last save is kept";
        EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::wstring>{c.file}) << "no file left behind";
    }
}

}  // namespace
