#pragma once
// The options module's globals on their own: the error log and the utilities
// read the options folder and the debug flag without depending on the options
// module, which itself logs and uses the utilities.
#include <string>

extern std::wstring ConfigFileName;  // "Config.ini"
extern std::wstring OptionsFolder;   // ends in a backslash, or empty
extern int SaveOptionsMode;          // mode chosen by the last GetOptionsFolder: 0 program folder, 1 profile
extern bool DebugMode;
extern bool AdjustControlsEnabled;
