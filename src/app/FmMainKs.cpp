#include "app/FmMainKs.h"

TFmMainKs* FmMainKs = nullptr;

TFmMainKs::TFmMainKs() : TForm(L"TFmMainKs", L"Brimlo Peak Meter") { CreateHandle(); }
