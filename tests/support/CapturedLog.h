#pragma once
// The error log of a test: points the log at an empty scratch folder for the
// life of the object and hands back the messages written meanwhile.
#include <windows.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/uOptions.h"

namespace testing_support {

class CapturedLog {
public:
    CapturedLog() : previousFolder_(OptionsFolder), previousDebug_(DebugMode) { OptionsFolder = folder_.Path(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    ~CapturedLog()
    {
        OptionsFolder = previousFolder_;
        DebugMode = previousDebug_;
    }

    // The messages written so far, without date and level.
    std::vector<std::wstring> Messages() const
    {
        const std::string bytes = ReadFileBytes(folder_ / L"Errors.log");
        std::wstring text(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(),
                                                                       static_cast<int>(bytes.size()), nullptr, 0)),
                          L'\0');
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                            static_cast<int>(text.size()));
        std::vector<std::wstring> messages;
        for (std::size_t start = 0; start < text.size();) {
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
    TempFolder folder_;
    std::wstring previousFolder_;
    bool previousDebug_;
};

}  // namespace testing_support
