#pragma once
// The base of the program's forms: white at creation, and a pass over the form's components
// after creation and after every DPI change that can return owner-drawn lists to standard
// drawing. The pass is gated by AdjustControlsEnabled, which this program leaves off.
#include "ui/Forms.h"

class TScaledForm : public TForm {
public:
    TScaledForm(std::wstring className, std::wstring caption, int clientWidth96, int clientHeight96,
                TEarlyFormWindow* early = nullptr);
    virtual bool IsWin8OrLater() const;
    void AdjustControls();

protected:
    void AfterLoaded() override { AdjustControls(); }
    void WMDpiChanged(WPARAM wParam, LPARAM lParam) override;
};
