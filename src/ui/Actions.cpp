/*
 * Implements actions, action lists, PNG image lists, popup menus and timers on the owning form's
 * components. An action tells its clients through Changed when its caption, hint, checked or
 * enabled state changes. A menu item passes that on to its popup menu's Refresh, which rewrites
 * every item of the live menu. A menu is built once in Handle, with each item's picture drawn into
 * a premultiplied DIB. A timer runs on the form's window under an id the form hands out, and the
 * form calls Tick for it.
 */
#include "ui/Actions.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "base/Win32Helpers.h"

// ---------------------------------------------------------------- actions

TAction::TAction(TForm& owner, TActionList& list, std::wstring name, std::wstring caption)
    : TComponent(owner, std::move(name), L"TAction"), caption_(std::move(caption))
{
    // Registered at construction, so the list's update passes reach the action.
    list.Add(this);
    // Only Caption and Hint publish a setter, and it goes through the notifying methods; the other
    // properties are read-only.
    PublishString(L"Caption", [this] { return caption_; }, [this](const std::wstring& v) { SetCaption(v); });
    PublishString(L"Hint", [this] { return hint_; }, [this](const std::wstring& v) { SetHint(v); });
    PublishBool(L"Checked", [this] { return checked_; });
    PublishBool(L"Enabled", [this] { return enabled_; });
    PublishInt(L"GroupIndex", [this] { return GroupIndex; });
    PublishInt(L"ShortCut", [this] { return ShortCut; });
    PublishInt(L"ImageIndex", [this] { return ImageIndex; });
}

TAction::~TAction()
{
    // Walks a copy, so a client that calls RemoveClient from ActionDestroyed cannot break the
    // loop.
    for (TActionClient* client : std::vector<TActionClient*>(clients_)) client->ActionDestroyed();
}

void TAction::SetCaption(const std::wstring& caption)
{
    // Clients are notified even when the text is unchanged.
    caption_ = caption;
    Changed();
}

void TAction::SetHint(const std::wstring& hint)
{
    hint_ = hint;
    Changed();
}

void TAction::SetChecked(bool checked)
{
    // Equal values notify nobody, so a menu is rewritten only when the state flips.
    if (checked_ == checked) return;
    checked_ = checked;
    Changed();
}

void TAction::SetEnabled(bool enabled)
{
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Changed();
}

bool TAction::Update()
{
    // The request is cleared before the handler runs, so a RequestUpdate made inside the handler
    // stays due for the next idle step.
    updateRequested_ = false;
    if (!OnUpdate) return false;
    OnUpdate();
    return true;
}

bool TAction::Execute()
{
    // The update runs first so the enabled test sees fresh state: if the handler disables the
    // action, the execute handler is skipped and false returned.
    Update();
    if (!enabled_ || !OnExecute) return false;
    OnExecute();
    return true;
}

void TAction::RemoveClient(TActionClient* client)
{
    // Erase-remove drops every copy of the client, so a client added twice is fully gone.
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TAction::Changed()
{
    for (TActionClient* client : clients_) client->ActionChanged();
}

TActionList::TActionList(TForm& owner, std::wstring name) : TComponent(owner, std::move(name), L"TActionList")
{
    owner.AddActionList(this);
}

void TActionList::UpdateActions()
{
    for (TAction* action : actions_) action->Update();
}

void TActionList::IdleUpdateActions()
{
    // Actions with UpdateOnIdle off pass only after RequestUpdate, and Update clears that request
    // again.
    for (TAction* action : actions_)
        if (action->UpdateDue()) action->Update();
}

bool TActionList::IdleUpdateDue() const
{
    return std::any_of(actions_.begin(), actions_.end(), [](const TAction* action) { return action->UpdateDue(); });
}

// ---------------------------------------------------------------- pictures

std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(const wchar_t* name)
{
    const std::string_view bytes = RcDataResource(name);
    // A missing resource gives null, which TPngImageList keeps as an empty picture.
    if (bytes.empty()) return nullptr;
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    if (!stream) return nullptr;
    // The bitmap from FromStream may keep reading the stream, so its pixels are drawn into a
    // bitmap of our own while the stream is still alive.
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
    std::unique_ptr<Gdiplus::Bitmap> owned;
    if (decoded && decoded->GetLastStatus() == Gdiplus::Ok) {
        // A copy of our own, so that nothing refers to the stream any more.
        owned = std::make_unique<Gdiplus::Bitmap>(decoded->GetWidth(), decoded->GetHeight(), PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(owned.get());
        graphics.DrawImage(decoded.get(),
                           Gdiplus::Rect(0, 0, static_cast<INT>(decoded->GetWidth()),
                                         static_cast<INT>(decoded->GetHeight())),
                           0, 0, static_cast<INT>(decoded->GetWidth()), static_cast<INT>(decoded->GetHeight()),
                           Gdiplus::UnitPixel);
    }
    // Destroyed before the stream is released. When decoding failed, owned stays null.
    decoded.reset();
    stream->Release();
    return owned;
}

std::uint32_t GreyedPixel(std::uint32_t pixel)
{
    const std::uint32_t b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF, a = pixel >> 24;
    // The weights add up to 256, so the shift yields a weighted average and +128 rounds it. Opaque
    // white 0xFFFFFFFF gives grey 255 and returns 0x7F7F7F7F. Halving both grey and alpha keeps
    // the colour no greater than the alpha, so the pixel stays premultiplied.
    const std::uint32_t grey = (r * 77 + g * 151 + b * 28 + 128) >> 8;
    return ((a / 2) << 24) | ((grey / 2) << 16) | ((grey / 2) << 8) | (grey / 2);
}

GdiObject PremultipliedBitmap(Gdiplus::Bitmap& picture, int width, int height, bool greyed)
{
    void* bits = nullptr;
    GdiObject bitmap = CreateArgbSection(nullptr, width, height, &bits);
    if (!bitmap || !bits) return GdiObject();
    auto* pixels = static_cast<std::uint32_t*>(bits);
    // Zeroed so any part the picture leaves uncovered stays fully transparent.
    std::memset(pixels, 0, static_cast<size_t>(width) * height * 4);
    // Wraps the section's own memory with stride width*4 in PARGB, so GDI+ writes premultiplied
    // pixels straight into the DIB.
    Gdiplus::Bitmap target(width, height, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
    {
        // Scoped so the Graphics is gone, and its drawing done, before the pixels are greyed.
        Gdiplus::Graphics graphics(&target);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        graphics.DrawImage(&picture, Gdiplus::Rect(0, 0, width, height), 0, 0,
                           static_cast<INT>(picture.GetWidth()), static_cast<INT>(picture.GetHeight()),
                           Gdiplus::UnitPixel);
    }
    if (greyed)
        for (int i = 0; i < width * height; ++i) pixels[i] = GreyedPixel(pixels[i]);
    // GDI must finish any batched work before the bitmap is used after direct writes to its
    // memory.
    GdiFlush();
    return bitmap;
}

TPngImageList::TPngImageList(TForm& owner, std::wstring name, int width, int height)
    : TComponent(owner, std::move(name), L"TPngImageList"), width_(width), height_(height)
{
    PublishInt(L"Width", [this] { return width_; });
    PublishInt(L"Height", [this] { return height_; });
}

void TPngImageList::Add(const std::wstring& resourceName)
{
    // Both vectors grow together, so a name and its picture share an index.
    names_.push_back(resourceName);
    pictures_.push_back(LoadPngResource(resourceName.c_str()));
}

Gdiplus::Bitmap* TPngImageList::Picture(int index) const
{
    // An index out of range, such as -1 for no image, gives null.
    return index >= 0 && index < Count() ? pictures_[index].get() : nullptr;
}

// ---------------------------------------------------------------- menus

TMenuItem::TMenuItem(TForm& owner, TPopupMenu& menu, std::wstring name, TAction* action, std::wstring caption)
    : TComponent(owner, std::move(name), L"TMenuItem"), menu_(menu), action_(action), caption_(std::move(caption))
{
    // Items join the menu in construction order, which is the menu order unless SetItemOrder
    // replaces it.
    menu_.Add(this);
    PublishString(L"Caption", [this] { return Caption(); }, [this](const std::wstring& v) { SetCaption(v); });
    PublishBool(L"Checked", [this] { return Checked(); });
    PublishBool(L"Default", [this] { return Default; });
    PublishBool(L"AutoCheck", [this] { return AutoCheck; });
    PublishInt(L"GroupIndex", [this] { return GroupIndex; });
    PublishInt(L"ImageIndex", [this] { return ImageIndex(); });
}

void TMenuItem::Loaded()
{
    // From here on, changes to the action refresh this item's menu; the destructor withdraws the
    // registration.
    if (action_) action_->AddClient(this);
}

TMenuItem::~TMenuItem()
{
    if (action_) action_->RemoveClient(this);
}

std::wstring TMenuItem::Caption() const { return action_ ? action_->Caption() : caption_; }

// With an action, the caption is written to the action, so every client of that action shows it.
void TMenuItem::SetCaption(const std::wstring& caption)
{
    if (action_)
        action_->SetCaption(caption);
    else {
        caption_ = caption;
        menu_.Refresh();
    }
}

// An item without an action is never checked and always enabled.
bool TMenuItem::Checked() const { return action_ && action_->Checked(); }
bool TMenuItem::Enabled() const { return !action_ || action_->Enabled(); }
// The action's image wins when it is 0 or more: action -1 with own 4 gives 4.
int TMenuItem::ImageIndex() const { return action_ && action_->ImageIndex >= 0 ? action_->ImageIndex : ImageIndexOwn; }

void TMenuItem::Click()
{
    if (action_)
        action_->Execute();
    else if (OnClick)
        OnClick();
}

// Any change of the action rewrites every item of the menu.
void TMenuItem::ActionChanged() { menu_.Refresh(); }

TPopupMenu::TPopupMenu(TForm& owner, std::wstring name, TPngImageList* images)
    : TComponent(owner, std::move(name), L"TPopupMenu"), images_(images)
{
}

void TPopupMenu::FillItem(int index, MENUITEMINFOW& info, std::wstring& text)
{
    const TMenuItem& item = *items_[index];
    info = MENUITEMINFOW{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_BITMAP;
    // Ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing is chosen.
    info.wID = static_cast<UINT>(index + 1);
    if (item.IsSeparator()) {
        // A separator is given only its id and type: no text, state or bitmap.
        info.fMask = MIIM_ID | MIIM_FTYPE;
        info.fType = MFT_SEPARATOR;
        return;
    }
    text = item.Caption();
    // Points into the caller's string, so that string must live until the menu call has used info.
    info.dwTypeData = text.data();
    info.fState = (item.Checked() ? MFS_CHECKED : 0) | (item.Enabled() ? 0 : MFS_DISABLED) |
                  (item.Default ? MFS_DEFAULT : 0);
    // A null GdiObject gives the item no bitmap.
    if (images_ && static_cast<size_t>(index) < bitmaps_.size()) info.hbmpItem = static_cast<HBITMAP>(bitmaps_[index].get());
}

HMENU TPopupMenu::Handle()
{
    // Built only once; later state reaches the menu through Refresh.
    if (menu_) return menu_.get();
    menu_.reset(CreatePopupMenu());
    if (!menu_) throw Exception(L"Cannot create the menu " + Name());
    bitmaps_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        Gdiplus::Bitmap* picture = images_ ? images_->Picture(items_[i]->ImageIndex()) : nullptr;
        // Pictures are scaled to the image list's size; an item without a picture keeps an empty
        // slot, so indices stay aligned with items_.
        bitmaps_.push_back(picture ? PremultipliedBitmap(*picture, images_->Width(), images_->Height()) : GdiObject());
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        MENUITEMINFOW info;
        std::wstring text;
        FillItem(static_cast<int>(i), info, text);
        InsertMenuItemW(menu_.get(), static_cast<UINT>(i), TRUE, &info);
    }
    return menu_.get();
}

void TPopupMenu::Refresh()
{
    if (!menu_) return;
    for (size_t i = 0; i < items_.size(); ++i) {
        MENUITEMINFOW info;
        std::wstring text;
        FillItem(static_cast<int>(i), info, text);
        // Updates by position, in the same order Handle inserted the items.
        SetMenuItemInfoW(menu_.get(), static_cast<UINT>(i), TRUE, &info);
    }
}

int TPopupMenu::Track(POINT at, HWND owner)
{
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND to the owner.
    return static_cast<int>(TrackPopupMenu(Handle(), TPM_RETURNCMD, at.x, at.y, 0, owner, nullptr));
}

void TPopupMenu::UpdateActions()
{
    for (TMenuItem* item : items_)
        if (TAction* action = item->Action()) action->Update();
}

void TPopupMenu::Popup(POINT at, HWND owner)
{
    UpdateActions();
    const int id = Track(at, owner);
    // Id 3 runs items_[2]; 0, or any id outside the items, runs nothing.
    if (id >= 1 && static_cast<size_t>(id) <= items_.size()) items_[id - 1]->Click();
}

// ---------------------------------------------------------------- timers

TTimer::TTimer(TForm& owner, std::wstring name, UINT interval, bool enabled)
    : TComponent(owner, std::move(name), L"TTimer"), interval_(interval), enabled_(enabled), id_(owner.AddTimer(this))
{
    PublishInt(L"Interval", [this] { return interval_; });
    PublishBool(L"Enabled", [this] { return enabled_; });
    // Restart starts the Windows timer straight away when the timer is enabled.
    Restart();
}

TTimer::~TTimer()
{
    // Killed only while the form still has a window.
    if (Owner().Handle()) KillTimer(Owner().Handle(), id_);
}

void TTimer::SetInterval(UINT interval)
{
    interval_ = interval;
    Restart();
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Restart();
}

void TTimer::Restart()
{
    // Any running timer is stopped first, so disabling takes effect; an interval of 0 leaves the
    // timer stopped even when enabled.
    KillTimer(Owner().Handle(), id_);
    if (enabled_ && interval_ > 0) SetTimer(Owner().Handle(), id_, interval_, nullptr);
}

void TTimer::Tick()
{
    // A tick that arrives while the timer is disabled is ignored.
    if (enabled_ && OnTimer) OnTimer();
}
