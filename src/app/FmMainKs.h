#pragma once
// The program's main form: hidden at start, it doubles as the settings window and receives the
// commands of the companion and of a second start.
#include "ui/Forms.h"

class TFmMainKs : public TForm {
public:
    TFmMainKs();
};

// The one main form, set when the application creates it.
extern TFmMainKs* FmMainKs;
