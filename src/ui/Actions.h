#pragma once
// Actions and what hangs on them: action lists with their idle update, popup menus built from
// actions, timers and PNG image lists.
//
// An action's update handler runs at every idle step by default. One whose state depends on
// what the user changes in controls can instead follow their change notifications: with
// UpdateOnIdle off, the idle step runs its handler only after RequestUpdate, so that an idle
// step after a timer tick reads no control.
//
// A popup menu keeps one live menu handle in step with its actions, so that any thread of the
// process may track it; the command ids of its items are 1, 2, ... in item order.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

#include "base/GdiplusSession.h"
#include "ui/Forms.h"

// A control or menu item that shows an action's state.
class TActionClient {
public:
    virtual ~TActionClient() = default;
    virtual void ActionChanged() = 0;
    // The action is going; the client forgets it.
    virtual void ActionDestroyed() = 0;
};

class TAction : public TComponent {
public:
    TAction(TForm& owner, TActionList& list, std::wstring name, std::wstring caption);
    ~TAction() override;

    std::wstring Caption() const { return caption_; }
    void SetCaption(const std::wstring& caption);
    std::wstring Hint() const { return hint_; }
    void SetHint(const std::wstring& hint);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int GroupIndex = 0;
    UINT ShortCut = 0;  // a virtual key without modifiers; 0 for none
    int ImageIndex = -1;
    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;
    bool UpdateOnIdle = true;
    // The next idle step runs the update handler (something it depends on changed).
    void RequestUpdate() { updateRequested_ = true; }
    // Whether the next idle step runs the update handler.
    bool UpdateDue() const { return OnUpdate && (UpdateOnIdle || updateRequested_); }

    // Runs the update handler, then, when the action is enabled, the execute handler.
    // True when the execute handler ran.
    bool Execute();
    // Runs the update handler; false when there is none.
    bool Update();

    void AddClient(TActionClient* client) { clients_.push_back(client); }
    void RemoveClient(TActionClient* client);

private:
    void Changed();

    std::wstring caption_, hint_;
    bool checked_ = false;
    bool enabled_ = true;
    bool updateRequested_ = false;
    std::vector<TActionClient*> clients_;
};

class TActionList : public TComponent {
public:
    TActionList(TForm& owner, std::wstring name);
    void Add(TAction* action) { actions_.push_back(action); }
    const std::vector<TAction*>& Actions() const { return actions_; }
    // Every action's update handler.
    void UpdateActions();
    // The update handlers an idle step runs (UpdateDue), and whether there are any.
    void IdleUpdateActions();
    bool IdleUpdateDue() const;

private:
    std::vector<TAction*> actions_;
};

// A PNG picture decoded into memory we own (the resource or file is not kept).
std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(const wchar_t* name);
// A 32-bit premultiplied top-down DIB of a picture drawn at a size, for menus and image lists.
GdiObject PremultipliedBitmap(Gdiplus::Bitmap& picture, int width, int height, bool greyed = false);
// The greyed form of a premultiplied BGRA pixel: its grey value at half the opacity.
std::uint32_t GreyedPixel(std::uint32_t premultipliedBgra);

class TPngImageList : public TComponent {
public:
    TPngImageList(TForm& owner, std::wstring name, int width, int height);
    // Adds the PNG resource of that name; a missing resource adds an empty picture.
    void Add(const std::wstring& resourceName);
    int Count() const { return static_cast<int>(pictures_.size()); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    Gdiplus::Bitmap* Picture(int index) const;
    const std::wstring& PictureName(int index) const { return names_.at(index); }

private:
    TGdiplusSession gdiplus_;
    int width_, height_;
    std::vector<std::wstring> names_;
    std::vector<std::unique_ptr<Gdiplus::Bitmap>> pictures_;
};

class TPopupMenu;

class TMenuItem : public TComponent, private TActionClient {
public:
    // A caption of "-" makes a separator.
    TMenuItem(TForm& owner, TPopupMenu& menu, std::wstring name, TAction* action, std::wstring caption = {});
    ~TMenuItem() override;
    void Loaded() override;

    bool IsMenuItem() const override { return true; }
    bool HasAction() const override { return action_ != nullptr; }
    TAction* Action() const { return action_; }
    std::wstring Caption() const;
    void SetCaption(const std::wstring& caption);
    bool Checked() const;
    bool Enabled() const;
    int ImageIndex() const;
    bool IsSeparator() const { return Caption() == L"-"; }
    bool Default = false;
    bool AutoCheck = false;
    int GroupIndex = 0;
    int ImageIndexOwn = -1;  // the item's own image when it has no action
    TNotifyEvent OnClick;
    // What choosing the item does: its action, or its own click handler.
    void Click();

private:
    void ActionChanged() override;
    void ActionDestroyed() override { action_ = nullptr; }
    TPopupMenu& menu_;
    TAction* action_;
    std::wstring caption_;
};

class TPopupMenu : public TComponent {
public:
    TPopupMenu(TForm& owner, std::wstring name, TPngImageList* images = nullptr);
    // Builds the menu on the thread that makes the form, before any other thread asks for it.
    void Loaded() override { Handle(); }
    void Add(TMenuItem* item) { items_.push_back(item); }
    // The items' order in the menu, when it differs from their order in the form.
    void SetItemOrder(std::vector<TMenuItem*> items) { items_ = std::move(items); }
    const std::vector<TMenuItem*>& Items() const { return items_; }
    TPngImageList* Images() const { return images_; }

    // The menu, built on first use and kept in step with the items' actions. Command id of
    // item i (from 0) is i + 1.
    HMENU Handle();
    // Tracks the menu at a screen point for an owner window and returns the chosen command id
    // (0 when none); the caller decides what the id does.
    int Track(POINT screenPoint, HWND owner);
    // Runs the update handlers of the items' actions, as the menu opens: the idle step updates
    // only visible forms, and the menu's form may be hidden.
    void UpdateActions();
    // Updates the items' actions, tracks the menu and runs the chosen item.
    void Popup(POINT screenPoint, HWND owner);
    // Brings the menu's items up to date (called when an action changes).
    void Refresh();

private:
    void FillItem(int index, MENUITEMINFOW& info, std::wstring& text);
    MenuHandle menu_;
    std::vector<GdiObject> bitmaps_;
    std::vector<TMenuItem*> items_;
    TPngImageList* images_;
};

class TTimer : public TComponent {
public:
    TTimer(TForm& owner, std::wstring name, UINT interval, bool enabled = true);
    ~TTimer() override;
    UINT Interval() const { return interval_; }
    void SetInterval(UINT interval);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    TNotifyEvent OnTimer;
    // Called by the form for its WM_TIMER.
    void Tick();

private:
    void Restart();
    UINT interval_;
    bool enabled_;
    UINT_PTR id_;
};
