// Main menus: items with wide captions, built into a menu bar handle. Items
// may be owner-drawn (the way menus show wide text where the system menu
// cannot); FixUnicodeMenuBar turns the menu bar's owner-drawn items that
// draw nothing of their own back into plain text items.
#pragma once
#include <functional>
#include <vector>

#include "Controls.h"
#include "WinApi.h"

namespace win {

class TMainMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    const char* ClassName() const override { return "TMenuItem"; }

    WideString Caption;
    // Draws the item itself; an item without it shows its caption.
    std::function<void(rtl::TObject* sender, HDC dc, const RECT& rect, bool selected)> OnDrawItem;
    TNotifyEvent OnClick;

    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_[static_cast<size_t>(index)]; }
    TMenuItem* Parent() const { return parent_; }

    // In a form description an item of the menu bar sits beneath its menu,
    // any other beneath its item.
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

private:
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
};

class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;
    const char* ClassName() const override { return "TMainMenu"; }

    // The menu bar's items are the children of this root item.
    TMenuItem& Items() { return *items_; }
    // Every item is owner-drawn.
    bool OwnerDraw = false;
    // The menu bar, built on first use; Rebuild makes it again from the items
    // and tells the form that shows it (CM_MENUCHANGED), which puts the new
    // bar on its window before the old one is destroyed. A bar that the
    // system refuses to build raises EOSError and leaves the old one.
    HMENU Handle();
    void Rebuild();
    // The popup menu of an item of the bar, or null.
    HMENU PopupHandle(const TMenuItem* item) const;

    // The form whose menu bar this is (set by TForm::SetMenu).
    TForm* Form() const { return form_; }
    void SetForm(TForm* form) { form_ = form; }

    // A bar built while a description was read is made again with all its items.
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TMenuItem* items_;
    HMENU handle_ = nullptr;
    TForm* form_ = nullptr;
    std::vector<std::pair<const TMenuItem*, HMENU>> popups_;
};

// How InsertMenuItem takes an item on the running system: Windows 95 and
// NT 4 know only the first MENUITEMINFO (without hbmpItem) and its masks,
// where MIIM_TYPE carries the type and the text together; MIIM_FTYPE and
// MIIM_STRING came with Windows 98 and 2000.
struct MenuItemInfoLayout {
    UINT Size;
    UINT TypeMask;
};
MenuItemInfoLayout MenuItemInfoLayoutFor(const OSVersion& os);

// On Windows 2000 and later: the menu bar's owner-drawn items that have no
// drawing handler become text items with their wide captions.
void FixUnicodeMenuBar(TMainMenu& menu);

} // namespace win
