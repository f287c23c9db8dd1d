#pragma once
// The error log: one line per caught failure appended to "Errors.log" in the
// options folder. Any thread may log; lines never interleave.
#include <windows.h>

#include <string>

enum class TLogLevel { llError = 0, llDebug = 1 };

class TLogger {
public:
    TLogger();
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    void Error(const std::wstring& AMsg);
    void Debug(const std::wstring& AMsg);  // writes only while DebugMode is set

private:
    void WriteLog(const std::wstring& AMsg, TLogLevel level);
    CRITICAL_SECTION FLoggerCS;
};

// The one logger of the process, created on first use, safely from any thread.
TLogger& Logger();

// The log file's path, computed anew for every line.
std::wstring GetLogFileName();

// One line of the log as written to the file (without CR LF), exposed for tests.
std::wstring FormatLogLine(const SYSTEMTIME& localTime, TLogLevel level, const std::wstring& AMsg);
