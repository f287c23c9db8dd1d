#include "ui/uScaledForm.h"

#include "support/uOptions.h"
#include "support/uWinVersions.h"
#include "ui/Controls.h"

TScaledForm::TScaledForm(std::wstring className, std::wstring caption, int clientWidth96, int clientHeight96,
                         TEarlyFormWindow* early)
    : TForm(std::move(className), std::move(caption), clientWidth96, clientHeight96, early)
{
    Color = clWhite;
}

bool TScaledForm::IsWin8OrLater() const { return CurrentWinVersion.IsWin8OrLater; }

// The companion's forms also carry a value-list editor named "VLEShortKeys" that this pass
// adjusts; no form of this program has one.
void TScaledForm::AdjustControls()
{
    if (!AdjustControlsEnabled) return;
    for (int i = 0; i < ComponentCount(); ++i) {
        TPublishedComponent* component = Component(i);
        if (auto* list = dynamic_cast<TListBox*>(component)) list->SetListStyle(TListStyle::Standard);
        if (auto* combo = dynamic_cast<TComboBox*>(component)) combo->SetPlainDropDownList();
    }
}

void TScaledForm::WMDpiChanged(WPARAM wParam, LPARAM lParam)
{
    TForm::WMDpiChanged(wParam, lParam);
    AdjustControls();
}
