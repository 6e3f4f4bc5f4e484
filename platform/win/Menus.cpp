// Main menus and the menu bar fix-up.
#include "Menus.h"

#include <algorithm>
#include <cstring>
#include <string>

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

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {}

TMainMenu::~TMainMenu() {
    if (handle_) DestroyMenu(handle_);
}

namespace {

UINT_PTR CommandId(const TMenuItem* item) { return reinterpret_cast<UINT_PTR>(item) & 0xFFFF; }

void AppendItems(HMENU menu, const TMenuItem& parent, bool ownerDraw, std::vector<std::pair<const TMenuItem*, HMENU>>& popups) {
    for (int i = 0; i < parent.Count(); ++i) {
        const TMenuItem* item = parent.Items(i);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_DATA;
        info.fType = ownerDraw ? MFT_OWNERDRAW : MFT_STRING;
        info.dwTypeData = const_cast<wchar_t*>(WStr(item->Caption));
        info.wID = static_cast<UINT>(CommandId(item));
        info.dwItemData = reinterpret_cast<ULONG_PTR>(item);
        if (item->Count()) {
            HMENU sub = CreatePopupMenu();
            AppendItems(sub, *item, ownerDraw, popups);
            info.fMask |= MIIM_SUBMENU;
            info.hSubMenu = sub;
            popups.emplace_back(item, sub);
        }
        if (IsWin9x()) {
            // The narrow call with the caption in the system's code page.
            std::string caption = rtl::WideToAnsi(item->Caption);
            MENUITEMINFOA narrow{};
            static_assert(sizeof narrow == sizeof info);
            std::memcpy(&narrow, &info, sizeof info);
            narrow.dwTypeData = caption.data();
            InsertMenuItemA(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &narrow);
        } else {
            InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
        }
    }
}

} // namespace

void TMainMenu::Build() {
    handle_ = CreateMenu();
    if (!handle_) RaiseLastOSError();
    popups_.clear();
    AppendItems(handle_, *items_, OwnerDraw, popups_);
}

HMENU TMainMenu::Handle() {
    if (!handle_) Build();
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
    Build();
    if (auto* form = dynamic_cast<TForm*>(Owner()); form && form->Menu() == this) form->Perform(CM_MENUCHANGED);
    if (old) DestroyMenu(old);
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
