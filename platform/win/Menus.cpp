// Main menus and the menu bar fix-up.
#include "Menus.h"

#include <algorithm>
#include <cstring>
#include <cstddef>
#include <string>
#include <utility>

#include "Forms.h"

namespace win {

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
    for (TMenuItem* item : items_) item->parent_ = nullptr;
    if (parent_) {
        auto& siblings = parent_->items_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TMenuItem::Add(TMenuItem* item) {
    items_.push_back(item);
    item->parent_ = this;
}

TComponent* TMenuItem::GetParentComponent() const {
    if (!parent_) return nullptr;
    if (auto* menu = dynamic_cast<TMainMenu*>(parent_->Owner()); menu && &menu->Items() == parent_) return menu;
    return parent_;
}

void TMenuItem::SetParentComponent(TComponent* parent) {
    if (auto* menu = dynamic_cast<TMainMenu*>(parent)) menu->Items().Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(parent)) item->Add(this);
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {}

TMainMenu::~TMainMenu() {
    // The form takes the bar off its window first: a window must not keep a
    // destroyed menu.
    SendFreeNotifications();
    if (handle_) DestroyMenu(handle_);
}

MenuItemInfoLayout MenuItemInfoLayoutFor(const OSVersion& os) {
    static_assert(offsetof(MENUITEMINFOA, hbmpItem) == offsetof(MENUITEMINFOW, hbmpItem));
    const bool first = os.Major < 4 || (os.Major == 4 && (os.Minor == 0 || os.PlatformId == VER_PLATFORM_WIN32_NT));
    if (first) return {static_cast<UINT>(offsetof(MENUITEMINFOW, hbmpItem)), MIIM_TYPE};
    return {static_cast<UINT>(sizeof(MENUITEMINFOW)), MIIM_FTYPE | MIIM_STRING};
}

namespace {

UINT_PTR CommandId(const TMenuItem* item) { return reinterpret_cast<UINT_PTR>(item) & 0xFFFF; }

// A menu handle destroyed on the way out unless released.
struct MenuGuard {
    HMENU menu;
    ~MenuGuard() {
        if (menu) DestroyMenu(menu);
    }
    HMENU release() { return std::exchange(menu, nullptr); }
};

void AppendItems(HMENU menu, const TMenuItem& parent, bool ownerDraw, std::vector<std::pair<const TMenuItem*, HMENU>>& popups) {
    const MenuItemInfoLayout layout = MenuItemInfoLayoutFor(GetOSVersion());
    for (int i = 0; i < parent.Count(); ++i) {
        const TMenuItem* item = parent.Items(i);
        MENUITEMINFOW info{};
        info.cbSize = layout.Size;
        info.fMask = layout.TypeMask | MIIM_ID | MIIM_DATA;
        info.fType = ownerDraw ? MFT_OWNERDRAW : MFT_STRING;
        info.dwTypeData = const_cast<wchar_t*>(WStr(item->Caption));
        info.wID = static_cast<UINT>(CommandId(item));
        info.dwItemData = reinterpret_cast<ULONG_PTR>(item);
        MenuGuard sub{nullptr};
        if (item->Count()) {
            sub.menu = CreatePopupMenu();
            if (!sub.menu) RaiseLastOSError();
            AppendItems(sub.menu, *item, ownerDraw, popups);
            info.fMask |= MIIM_SUBMENU;
            info.hSubMenu = sub.menu;
        }
        BOOL inserted;
        if (IsWin9x()) {
            // The narrow call with the caption in the system's code page.
            std::string caption = rtl::WideToAnsi(item->Caption);
            MENUITEMINFOA narrow{};
            static_assert(sizeof narrow == sizeof info);
            std::memcpy(&narrow, &info, sizeof info);
            narrow.dwTypeData = caption.data();
            inserted = InsertMenuItemA(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &narrow);
        } else {
            inserted = InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
        }
        if (!inserted) RaiseLastOSError();
        // The popup now belongs to the menu that holds it.
        if (HMENU popup = sub.release()) popups.emplace_back(item, popup);
    }
}

} // namespace

HMENU TMainMenu::Handle() {
    if (handle_) return handle_;
    MenuGuard bar{CreateMenu()};
    if (!bar.menu) RaiseLastOSError();
    std::vector<std::pair<const TMenuItem*, HMENU>> popups;
    AppendItems(bar.menu, *items_, OwnerDraw, popups);
    popups_ = std::move(popups);
    handle_ = bar.release();
    return handle_;
}

HMENU TMainMenu::PopupHandle(const TMenuItem* item) const {
    for (const auto& [i, h] : popups_)
        if (i == item) return h;
    return nullptr;
}

void TMainMenu::Rebuild() {
    HMENU old = handle_;
    handle_ = nullptr;
    try {
        Handle();
    } catch (...) {
        handle_ = old;
        throw;
    }
    if (form_ && form_->Menu() == this) form_->Perform(CM_MENUCHANGED);
    if (old) DestroyMenu(old);
}

void TMainMenu::Loaded() {
    TComponent::Loaded();
    if (handle_) Rebuild();
}

void TMainMenu::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == form_) form_ = nullptr;
    TComponent::Notification(component, operation);
}

void FixUnicodeMenuBar(TMainMenu& menu) {
    const OSVersion& os = GetOSVersion();
    if (os.PlatformId != VER_PLATFORM_WIN32_NT || os.Major < 5) return;
    HMENU bar = menu.Handle();
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        if (!GetMenuItemInfoW(bar, static_cast<UINT>(i), TRUE, &info) || !(info.fType & MFT_OWNERDRAW)) continue;
        auto* item = reinterpret_cast<const TMenuItem*>(info.dwItemData);
        if (!item || item->OnDrawItem) continue;
        MENUITEMINFOW text{};
        text.cbSize = sizeof text;
        text.fMask = MIIM_FTYPE | MIIM_STRING;
        text.fType = (info.fType & ~static_cast<UINT>(MFT_OWNERDRAW)) | MFT_STRING;
        text.dwTypeData = const_cast<wchar_t*>(WStr(item->Caption));
        SetMenuItemInfoW(bar, static_cast<UINT>(i), TRUE, &text);
    }
}

} // namespace win
