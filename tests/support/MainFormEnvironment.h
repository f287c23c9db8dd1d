#pragma once
// What the main form needs to be created inside a test process, as the program's start-up
// gives it: the companion's options, a folder for the error log, and a skin in "Meter Skins"
// beside the executable (without one, the form tells the user in a message box and waits).
// The settings file is the one the options folder rules pick for the test executable (the
// profile folder of the test prefix); it is removed before and after.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "meter/MeterPicture.h"
#include "support/TestSupport.h"

namespace testing_support {

class MainFormEnvironment : public testing::Environment {
public:
    static constexpr wchar_t SkinName[] = L"Main Form Fixture";

    void SetUp() override;
    void TearDown() override;

    // The settings file the form reads and writes.
    static std::wstring ConfigFile();
    // The fixture skin's folder, ending in a backslash.
    static std::wstring SkinFolder();

private:
    std::unique_ptr<TGdiplusSession> gdiplus_;
    std::unique_ptr<TempFolder> options_;
    bool createdSkinsFolder_ = false;
};

}  // namespace testing_support
