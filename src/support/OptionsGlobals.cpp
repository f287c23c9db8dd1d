/*
 * Definitions and starting values of the options module's shared globals.
 */
#include "support/OptionsGlobals.h"

std::wstring ConfigFileName = L"Config.ini";
std::wstring OptionsFolder;
int SaveOptionsMode = 1;
bool DebugMode = false;
bool AdjustControlsEnabled = false;
