#pragma once
// File helpers for tests: the fixtures in tests/data, the repository's own
// folders, scratch files, and the lines the error log received.
#include "support/uLogger.h"
#include "support/uOptions.h"

#include <windows.h>

#include <string>
#include <vector>

// The repository folder as a Windows path. Sources are compiled with absolute
// Unix paths, which Wine shows under drive Z:.
inline std::wstring RepositoryPath(const std::wstring& relative)
{
    std::string here = __FILE__;
    for (auto& c : here)
        if (c == '/') c = '\\';
    const auto testsFolder = here.rfind("\\tests\\");
    std::wstring root(here.begin(), here.begin() + static_cast<std::ptrdiff_t>(testsFolder));
    if (!root.empty() && root[0] == L'\\') root = L"Z:" + root;
    return root + L"\\" + relative;
}

inline std::wstring TestDataPath(const std::wstring& name) { return RepositoryPath(L"tests\\data\\" + name); }

// A fresh, empty scratch folder for this process (ends with a backslash).
inline std::wstring ScratchFolder()
{
    static const std::wstring folder = [] {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        std::wstring path = std::wstring(temp) + L"brimlo-test-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }();
    return folder;
}

inline std::wstring TempFilePath(const std::wstring& name) { return ScratchFolder() + name; }

inline void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

inline std::string ReadFileBytes(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// Points the error log at an empty scratch folder for the life of the object
// and hands back the messages written meanwhile (without date and level).
class CapturedLog {
public:
    CapturedLog() : previousFolder_(OptionsFolder), previousDebug_(DebugMode)
    {
        OptionsFolder = ScratchFolder();
        DeleteFileW(GetLogFileName().c_str());
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    ~CapturedLog()
    {
        DeleteFileW(GetLogFileName().c_str());
        OptionsFolder = previousFolder_;
        DebugMode = previousDebug_;
    }

    std::vector<std::wstring> Messages() const
    {
        const std::string bytes = ReadFileBytes(GetLogFileName());
        std::wstring text(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(),
                                                                       static_cast<int>(bytes.size()), nullptr, 0)),
                          L'\0');
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                            static_cast<int>(text.size()));
        std::vector<std::wstring> messages;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(L"\r\n", start);
            if (end == std::wstring::npos) end = text.size();
            const std::wstring line = text.substr(start, end - start);
            const std::size_t level = line.find(L"\tERROR\t");
            messages.push_back(level == std::wstring::npos ? line : line.substr(level + 7));
            start = end + 2;
        }
        return messages;
    }

private:
    std::wstring previousFolder_;
    bool previousDebug_;
};
