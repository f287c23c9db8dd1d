// The error log: whole lines appended to Errors.log, from any thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "support/TestSupport.h"
#include "support/uLogger.h"
#include "support/uOptions.h"
#include "support/uTools.h"

using namespace testing_support;

namespace {

// Splits text at each CR LF and drops the separators, so "a\r\nb\r\n" gives {"a", "b"} and leaves
// start at 6, the text size; a last fragment without CR LF leaves start short of the size and
// fails the expectation.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

class ErrorLog : public testing::Test {
protected:
    // Each test logs into its own empty temporary folder, and TearDown clears the setting so
    // nothing later writes into a removed folder.
    void SetUp() override { OptionsFolder = folder.Path(); }
    void TearDown() override { OptionsFolder.clear(); }
    std::string Log() const { return ReadFileBytes(folder / L"Errors.log"); }
    TempFolder folder;
};

TEST_F(ErrorLog, LineIsDateTimeTabLevelTabMessage)
{
    // Fields run year, month, day of week, day, hour, minute, second, milliseconds.
    SYSTEMTIME time{2026, 3, 0, 5, 14, 7, 9, 0};
    wchar_t date[64], clock[64];
    // The expected text comes from the same locale calls, so the test holds under any user date
    // and time format.
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 64);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, 64);
    EXPECT_EQ(FormatLogLine(time, TLogLevel::llError, L"Error X: boom"),
              std::wstring(date) + L" " + clock + L"\tERROR\tError X: boom");

    // At exactly midnight the expected line has the date alone, with no time part.
    SYSTEMTIME midnight{2026, 3, 0, 5, 0, 0, 0, 0};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &midnight, nullptr, date, 64);
    EXPECT_EQ(FormatLogLine(midnight, TLogLevel::llDebug, L"m"), std::wstring(date) + L"\tDEBUG\tm");
}

TEST_F(ErrorLog, AppendsToAnExistingFileAndCreatesAMissingOne)
{
    Logger().Error(L"first");
    // A user line lands between two logger writes, so the logger must append rather than rewrite
    // the file.
    WriteFileBytes(folder / L"Errors.log", Log() + "kept by the user\r\n");
    // An embedded CR LF is written as it stands and reads back as a second line without the date
    // and level prefix.
    Logger().Error(L"second\r\nwith a break");
    const auto lines = Lines(Log());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_THAT(lines[0], testing::EndsWith("\tERROR\tfirst"));
    EXPECT_EQ(lines[1], "kept by the user");
    EXPECT_THAT(lines[2], testing::EndsWith("\tERROR\tsecond"));
    EXPECT_EQ(lines[3], "with a break");
}

TEST_F(ErrorLog, WritesInTheAnsiCodePage)
{
    Logger().Error(L"caf\u00e9 \u65e5");
    // The test expects the accented letter as its single code-page byte and a character the code
    // page lacks as '?'.
    EXPECT_THAT(Log(), testing::EndsWith("\tERROR\tcaf\xe9 ?\r\n"));
}

TEST_F(ErrorLog, DebugWritesNothingOutsideDebugMode)
{
    Logger().Debug(L"quiet");
    // Outside debug mode the file is not even created.
    EXPECT_FALSE(PathExists(folder / L"Errors.log"));
    DebugMode = true;
    Logger().Debug(L"loud");
    // Restored before the check so later tests run outside debug mode.
    DebugMode = false;
    EXPECT_THAT(Log(), testing::EndsWith("\tDEBUG\tloud\r\n"));
}

TEST_F(ErrorLog, MissingFolderLosesTheLineQuietly)
{
    OptionsFolder = folder / L"gone\\";
    EXPECT_NO_THROW(Logger().Error(L"lost"));
    EXPECT_FALSE(PathExists(folder / L"gone"));
}

TEST_F(ErrorLog, BlankOptionsFolderUsesApplicationData)
{
    // A folder of spaces only counts as blank.
    OptionsFolder = L"   ";
    EXPECT_EQ(GetLogFileName(), GetSpecialFolderPath(CSIDL_APPDATA) + L"\\Brimlo\\Errors.log");
    OptionsFolder = L"C:\\Some\\";
    EXPECT_EQ(GetLogFileName(), L"C:\\Some\\Errors.log");
}

TEST_F(ErrorLog, ConcurrentWritersGiveWholeLines)
{
    // 8 threads of 150 lines give 1200 lines, each padded with 60 x's so an interleaved write
    // would break a line.
    constexpr int Threads = 8, PerThread = 150;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < PerThread; ++i)
                Logger().Error(L"writer " + std::to_wstring(t) + L" line " + std::to_wstring(i) + L" " +
                               std::wstring(60, L'x'));
        });
    for (auto& writer : writers) writer.join();

    const auto lines = Lines(Log());
    ASSERT_EQ(lines.size(), static_cast<size_t>(Threads * PerThread));
    // [0-7] covers the thread numbers 0 to 7.
    const std::regex whole(".+\tERROR\twriter [0-7] line [0-9]+ x{60}");
    for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

// The first use of the logger, by many threads at once, as the meter thread, the keep-on-top
// thread and the audio system's thread may: they all get the one logger. It runs in a process
// of its own, where nothing has used the logger yet.
TEST(LoggerFirstUse, ManyThreadsAtOnceGetTheOneLogger)
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The child inherits this variable, which lets InAFreshProcess run instead of skipping.
    SetEnvironmentVariableW(L"BRIMLO_LOGGER_FIRST_USE", L"1");
    for (int run = 0; run < 4; ++run) {  // a race shows only now and then
        ChildProcess child(Quote(exe) + L" --gtest_filter=LoggerFirstUse.InAFreshProcess");
        // Exit code 0 means the child's test passed.
        EXPECT_EQ(child.Wait(std::chrono::seconds(20)), 0u) << "run " << run;
    }
    SetEnvironmentVariableW(L"BRIMLO_LOGGER_FIRST_USE", nullptr);
}

TEST(LoggerFirstUse, InAFreshProcess)
{
    if (!GetEnvironmentVariableW(L"BRIMLO_LOGGER_FIRST_USE", nullptr, 0)) GTEST_SKIP() << "started by the test above";
    TempFolder folder;
    OptionsFolder = folder.Path();
    constexpr int Threads = 16;
    // Spin barrier: each thread counts itself down and busy-waits until all 16 have arrived, so
    // their first calls to Logger() overlap.
    std::atomic<int> waiting{Threads};
    std::vector<const TLogger*> seen(Threads);
    std::vector<std::thread> users;
    for (int t = 0; t < Threads; ++t)
        users.emplace_back([&, t] {
            --waiting;
            while (waiting.load() > 0) {}
            TLogger& logger = Logger();
            seen[t] = &logger;
            logger.Error(L"first use " + std::to_wstring(t));
        });
    for (auto& user : users) user.join();
    for (const TLogger* logger : seen) EXPECT_EQ(logger, seen[0]);
    // Each of the 16 threads must have written exactly one whole line.
    EXPECT_EQ(Lines(ReadFileBytes(folder / L"Errors.log")).size(), static_cast<size_t>(Threads));
    OptionsFolder.clear();
}

}  // namespace
