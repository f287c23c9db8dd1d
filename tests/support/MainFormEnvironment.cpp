/*
 * Sets up, for the whole test run, what the main form reads at start-up: COM, a GDI+ session, a
 * scratch options folder holding Config.ini, and the fixture skin under "Meter Skins". TearDown
 * undoes these steps in about the reverse order.
 */
#include "support/MainFormEnvironment.h"

#include <objbase.h>

#include "support/SkinFixture.h"
#include "support/uOptions.h"
#include "support/uTools.h"

namespace testing_support {

std::wstring MainFormEnvironment::ConfigFile() { return GetOptionsFolder() + ConfigFileName; }

std::wstring MainFormEnvironment::SkinFolder() { return GetProgramFolder() + L"Meter Skins\\" + SkinName + L"\\"; }

void MainFormEnvironment::SetUp()
{
    CoInitialize(nullptr);
    gdiplus_ = std::make_unique<TGdiplusSession>();
    options_ = std::make_unique<TempFolder>();
    OptionsFolder = options_->Path();
    CreateOptions(*options_ / L"Config.ini");
    DeleteFileW(ConfigFile().c_str());
    // Records whether this run made "Meter Skins", so TearDown removes that folder only when it
    // was created here.
    createdSkinsFolder_ = CreateDirectoryW((GetProgramFolder() + L"Meter Skins").c_str(), nullptr) != FALSE;
    WriteSkin(SkinFolder());
}

void MainFormEnvironment::TearDown()
{
    RemoveTree(SkinFolder());
    if (createdSkinsFolder_) RemoveDirectoryW((GetProgramFolder() + L"Meter Skins").c_str());
    DeleteFileW(ConfigFile().c_str());
    FreeOptions();
    OptionsFolder.clear();
    options_.reset();
    gdiplus_.reset();
}

}  // namespace testing_support
