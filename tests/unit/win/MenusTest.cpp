// Menu bars as the running system takes them: the first MENUITEMINFO and its
// masks on Windows 95 and NT 4 (in children that Wine reports as those, with
// InsertMenuItem refusing what they refuse), and every insertion's result
// checked, a refused one leaving no menu behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

#include "ChildRun.h"
#include "GuiObjects.h"
#include "win/Forms.h"
#include "win/Menus.h"

namespace {

win::TMainMenu* FileAndHelp(win::TComponent* owner) {
    auto* menu = new win::TMainMenu(owner);
    auto* file = new win::TMenuItem(menu);
    file->Caption = u"&File";
    auto* open = new win::TMenuItem(menu);
    open->Caption = u"&Open";
    file->Add(open);
    auto* help = new win::TMenuItem(menu);
    help->Caption = u"&Help";
    menu->Items().Add(file);
    menu->Items().Add(help);
    return menu;
}

TEST(MenuItemInfo, TheFirstStructureAndItsMasksOnWindows95AndNT4) {
    struct Case {
        DWORD platform, major, minor;
        bool first;
    } const cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, true},    // Windows 95
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, false},  // Windows 98
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, false},  // Windows Me
        {VER_PLATFORM_WIN32_NT, 4, 0, true},         // Windows NT 4
        {VER_PLATFORM_WIN32_NT, 5, 0, false},        // Windows 2000
        {VER_PLATFORM_WIN32_NT, 10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
        win::OSVersion os;
        os.PlatformId = c.platform;
        os.Major = c.major;
        os.Minor = c.minor;
        win::MenuItemInfoLayout layout = win::MenuItemInfoLayoutFor(os);
        // The first structure ends before hbmpItem: 44 bytes in the 32-bit build.
        EXPECT_EQ(layout.Size, c.first ? offsetof(MENUITEMINFOW, hbmpItem) : sizeof(MENUITEMINFOW));
        EXPECT_EQ(layout.TypeMask, c.first ? static_cast<UINT>(MIIM_TYPE) : static_cast<UINT>(MIIM_FTYPE | MIIM_STRING));
    }
}

// InsertMenuItem as Windows 95 and NT 4 take it: the first structure and the
// masks of its time, or ERROR_INVALID_PARAMETER.
constexpr UINT kFirstMasks = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE | MIIM_DATA;
decltype(&InsertMenuItemA) g_insertA = nullptr;
decltype(&InsertMenuItemW) g_insertW = nullptr;
int g_inserted = 0;

template <class Info>
bool TakenByTheFirstSystems(const Info* info) {
    return info->cbSize == offsetof(Info, hbmpItem) && !(info->fMask & ~kFirstMasks);
}

BOOL WINAPI InsertAsFirstSystemsA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    if (!TakenByTheFirstSystems(info)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ++g_inserted;
    return g_insertA(menu, item, byPosition, info);
}

BOOL WINAPI InsertAsFirstSystemsW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
    if (!TakenByTheFirstSystems(info)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ++g_inserted;
    return g_insertW(menu, item, byPosition, info);
}

// Runs only in the children that Wine reports as Windows 95 or NT 4.
class FirstMenuSystems : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::IsChild()) GTEST_SKIP() << "runs in the children that Wine reports as Windows 95 and NT 4";
        win::ResetPlatformCache();
        const win::OSVersion& os = win::GetOSVersion();
        ASSERT_EQ(os.Major, 4u);
        ASSERT_EQ(os.Minor, 0u);
        g_inserted = 0;
        g_insertA = reinterpret_cast<decltype(g_insertA)>(test_support::ReplaceImport("InsertMenuItemA", reinterpret_cast<void*>(&InsertAsFirstSystemsA)));
        g_insertW = reinterpret_cast<decltype(g_insertW)>(test_support::ReplaceImport("InsertMenuItemW", reinterpret_cast<void*>(&InsertAsFirstSystemsW)));
        ASSERT_TRUE(g_insertA || g_insertW);
        win::InstallRuntimeHooks();
        app = std::make_unique<win::TApplication>();
    }
    void TearDown() override {
        app.reset();
        if (g_insertA) test_support::ReplaceImport("InsertMenuItemA", reinterpret_cast<void*>(g_insertA));
        if (g_insertW) test_support::ReplaceImport("InsertMenuItemW", reinterpret_cast<void*>(g_insertW));
    }
    std::unique_ptr<win::TApplication> app;
};

TEST_F(FirstMenuSystems, TheMenuBarIsBuiltWithTheFirstStructure) {
    win::TForm* form = nullptr;
    app->CreateForm(form);
    win::TMainMenu* menu = FileAndHelp(form);
    form->SetMenu(menu);
    form->Show();
    HMENU bar = GetMenu(form->Handle());
    ASSERT_EQ(bar, menu->Handle());
    EXPECT_EQ(g_inserted, 3);
    char text[16] = {};
    GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&File");
    GetMenuStringA(bar, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Help");
    GetMenuStringA(GetSubMenu(bar, 0), 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Open");
    EXPECT_EQ(menu->PopupHandle(menu->Items().Items(0)), GetSubMenu(bar, 0));
}

// The third insertion is refused (the popup's item, on the way to the bar's
// first item).
int g_refuseAt = 0;
BOOL WINAPI RefusingInsertW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
    if (--g_refuseAt == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return g_insertW(menu, item, byPosition, info);
}

TEST(MenuBars, ARefusedItemRaisesAndLeavesNoMenuBehind) {
    if (test_support::IsChild()) GTEST_SKIP();
    win::InstallRuntimeHooks();
    test_support::GuiObjectCount count;
    win::TMainMenu* menu = FileAndHelp(nullptr);
    g_insertW = reinterpret_cast<decltype(g_insertW)>(test_support::ReplaceImport("InsertMenuItemW", reinterpret_cast<void*>(&RefusingInsertW)));
    ASSERT_NE(g_insertW, nullptr);
    struct Restore {
        ~Restore() { test_support::ReplaceImport("InsertMenuItemW", reinterpret_cast<void*>(g_insertW)); }
    } restore;
    for (int refuse : {1, 2, 3}) {
        SCOPED_TRACE(refuse);
        g_refuseAt = refuse;
        EXPECT_THROW(menu->Handle(), rtl::EOSError);
        EXPECT_EQ(count.Menus(), 0);
    }
    // Built, then a rebuild refused: the bar there is kept.
    g_refuseAt = 0;
    HMENU bar = menu->Handle();
    g_refuseAt = 2;
    EXPECT_THROW(menu->Rebuild(), rtl::EOSError);
    EXPECT_EQ(menu->Handle(), bar);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(count.Menus(), 2);   // the bar and its popup
    delete menu;
    EXPECT_EQ(count.Menus(), 0);
    EXPECT_EQ(count.FailedDestroyMenu(), 0);
}

} // namespace

TEST(OldSystems, MenuBarsOnWindows95AndNT4) {
    if (test_support::IsChild()) GTEST_SKIP();
    struct System {
        const char16_t* version;
        bool win9x;
    } const systems[] = {{u"win95", true}, {u"nt40", false}};
    for (const System& s : systems) {
        test_support::Options options;
        options.Win98 = s.win9x;   // the 9x emulation
        options.Version = s.version;
        EXPECT_EQ(test_support::Run(u"FirstMenuSystems.*", options), 0u) << "the " << rtl::ToUtf8(s.version) << " child failed; its output is above";
    }
}
