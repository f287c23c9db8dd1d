#include "support/uLogger.h"

#include <shlobj.h>

#include <vector>

#include "support/OptionsGlobals.h"
#include "base/Handles.h"
#include "base/Win32Helpers.h"

namespace {
const wchar_t* const LevelNames[] = {L"ERROR", L"DEBUG"};

std::wstring FormattedDate(const SYSTEMTIME& time)
{
    wchar_t text[128] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 128);
    return text;
}

std::wstring FormattedTime(const SYSTEMTIME& time)
{
    wchar_t text[128] = {};
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, text, 128);
    return text;
}

// Leaves the critical section on every path out of a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~CriticalSectionLock() { LeaveCriticalSection(&section_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& section_;
};
}  // namespace

TLogger::TLogger() { InitializeCriticalSection(&FLoggerCS); }

TLogger::~TLogger() { DeleteCriticalSection(&FLoggerCS); }

void TLogger::Error(const std::wstring& AMsg) { WriteLog(AMsg, TLogLevel::llError); }

void TLogger::Debug(const std::wstring& AMsg)
{
    if (DebugMode) WriteLog(AMsg, TLogLevel::llDebug);
}

void TLogger::WriteLog(const std::wstring& AMsg, TLogLevel level)
{
    CriticalSectionLock lock(FLoggerCS);
    try {
        // Appends to the file, creating it when missing; an existing log is never emptied.
        FileHandle file(CreateFileW(GetLogFileName().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return;
        SYSTEMTIME now{};
        GetLocalTime(&now);
        const std::string line = ToAnsi(FormatLogLine(now, level, AMsg) + L"\r\n");
        DWORD written = 0;
        WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    } catch (...) {
        // A line that cannot be written is lost; logging never fails its caller.
    }
}

std::wstring FormatLogLine(const SYSTEMTIME& localTime, TLogLevel level, const std::wstring& AMsg)
{
    std::wstring stamp = FormattedDate(localTime);
    const bool midnight = localTime.wHour == 0 && localTime.wMinute == 0 && localTime.wSecond == 0 &&
                          localTime.wMilliseconds == 0;
    if (!midnight) stamp += L" " + FormattedTime(localTime);
    return stamp + L"\t" + LevelNames[static_cast<int>(level)] + L"\t" + AMsg;
}

std::wstring GetLogFileName()
{
    if (Trim(OptionsFolder).empty()) return SpecialFolderPath(CSIDL_APPDATA) + L"\\Brimlo\\Errors.log";
    return OptionsFolder + L"Errors.log";
}

TLogger& Logger()
{
    // Made once, whichever thread comes first: the meter thread, the keep-on-top
    // thread and the audio system's thread log as well as the main thread.
    static TLogger instance;
    return instance;
}
