// What a test program's windows look like from outside: which of them the
// shell gives a task bar button, and how many windows, menus and GDI objects
// the program has made and not freed, counted at its own import table.
#pragma once
#include <windows.h>

#include <vector>

namespace test_support {

// The windows of this process that get a task bar button by the shell's
// rule: visible top-level windows that are unowned or have WS_EX_APPWINDOW,
// except tool windows (WS_EX_TOOLWINDOW) without WS_EX_APPWINDOW.
std::vector<HWND> TaskBarButtonWindows();

// Points the program module's import-table entry of Function at
// Replacement; answers the entry it replaced (null when the module does not
// import Function). Calls from the program's own code then reach Replacement.
void* ReplaceImport(const char* function, void* replacement);

// While one lives, the program module's import-table entries of the calls
// that make and free windows, menus, GDI objects and device contexts count
// them. A handle counts as alive while the system still knows it (a window
// destroyed with its parent, a popup menu with its menu bar, are gone too).
// One at a time.
class GuiObjectCount {
public:
    GuiObjectCount();
    ~GuiObjectCount();
    GuiObjectCount(const GuiObjectCount&) = delete;
    GuiObjectCount& operator=(const GuiObjectCount&) = delete;

    int Windows() const;
    int Menus() const;
    // Fonts, brushes and pens.
    int GdiObjects() const;
    // Device contexts taken (GetDC, GetWindowDC) and not released.
    int DeviceContexts() const;
    // DestroyMenu and DestroyWindow calls that the system refused.
    int FailedDestroyMenu() const;
    int FailedDestroyWindow() const;
};

} // namespace test_support
