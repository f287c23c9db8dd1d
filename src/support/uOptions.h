#pragma once
// Options folder and the companion's options.
#include <string>

extern std::wstring ConfigFileName;  // "Config.ini"
extern std::wstring OptionsFolder;   // ends in a backslash, or empty
extern int SaveOptionsMode;
extern bool DebugMode;
extern bool AdjustControlsEnabled;
