/*
 * Builds the main form under the class name that a second start searches for.
 */
#include "app/uFmMainKs.h"

TFmMainKs* FmMainKs = nullptr;

TFmMainKs::TFmMainKs() : TForm(L"TFmMainKs", L"Brimlo Peak Meter") { CreateHandle(); }
