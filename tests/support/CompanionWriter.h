#pragma once
// The companion writing the settings file from a process of its own, for tests of what our
// reads and writes make of its writes.
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "support/TestSupport.h"
#include "support/uIniFiles.h"

namespace testing_support {

// The companion's writer (the test kit's "rewrite"), a process of its own that sets one key of
// the file in place as the companion does: open, read, change the line, write, close. Started
// with a hold, it takes the file at once and sets the key only when told to; a hold for reading
// goes on after the write until it is released.
class CompanionWriter {
public:
    enum class THold { None, ForWriting, ForReading };

    CompanionWriter(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value, THold hold)
    {
        std::wstring command = Quote(TestKitPath()) + L" rewrite " +
                               Quote(file) + L" " + section + L" " + key + L" " + value;
        if (hold != THold::None) {
            static unsigned counter = 0;
            const std::wstring name =
                L"BrimloTestRewrite" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
            held_.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-held").c_str()));
            go_.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-go").c_str()));
            done_.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-done").c_str()));
            command += (hold == THold::ForReading ? L" reading " : L" writing ") + name + L"-held " + name + L"-go " +
                       name + L"-done";
            if (hold == THold::ForReading) {
                release_.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str()));
                command += L" " + name + L"-release";
            }
        }
        process_ = std::make_unique<ChildProcess>(command);
    }
    ~CompanionWriter()
    {
        if (release_) SetEvent(release_.get());
    }
    CompanionWriter(const CompanionWriter&) = delete;
    CompanionWriter& operator=(const CompanionWriter&) = delete;

    // Whether it said that it holds the file.
    bool Holding() const
    {
        const HANDLE waits[] = {held_.get(), process_->Handle()};
        return held_ && WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
    }
    // Tells a holding writer to set its key; answers whether the key was written and the file
    // closed (but for a hold for reading, which goes on).
    bool Write()
    {
        if (go_) {
            SetEvent(go_.get());
            const HANDLE waits[] = {done_.get(), process_->Handle()};
            if (WaitForMultipleObjects(2, waits, FALSE, 30000) != WAIT_OBJECT_0) return false;
        }
        return release_ || process_->Wait(std::chrono::seconds(30)) == 0;
    }
    // Ends a hold for reading; answers whether the writer ended as it should.
    bool Release()
    {
        SetEvent(release_.get());
        return process_->Wait(std::chrono::seconds(30)) == 0;
    }

private:
    KernelHandle held_;
    KernelHandle go_;
    KernelHandle done_;
    KernelHandle release_;
    std::unique_ptr<ChildProcess> process_;
};

// The temporary files of ours in a folder: a save that waits to replace a file keeps one there.
inline std::vector<std::wstring> TempFilesIn(const TempFolder& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((folder / (std::wstring(IniFiles::TempFilePrefix) + L"*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

}  // namespace testing_support
