// Main menus: items with wide captions, built into a menu bar handle. Items
// may be owner-drawn (the way menus show wide text where the system menu
// cannot); FixUnicodeMenuBar turns the menu bar's owner-drawn items that
// draw nothing of their own back into plain text items.
#pragma once
#include <functional>
#include <vector>

#include "Controls.h"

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
    // and tells the form (CM_MENUCHANGED).
    HMENU Handle();
    void Rebuild();
    // The popup menu of an item of the bar, or null.
    HMENU PopupHandle(const TMenuItem* item) const;

private:
    void Build();
    TMenuItem* items_;
    HMENU handle_ = nullptr;
    std::vector<std::pair<const TMenuItem*, HMENU>> popups_;
};

// On Windows 2000 and later: the menu bar's owner-drawn items that have no
// drawing handler become text items with their wide captions.
void FixUnicodeMenuBar(TMainMenu& menu);

} // namespace win
