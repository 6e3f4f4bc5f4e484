// The shell's task bar rule and the counting of windows, menus and GDI
// objects at the program module's import table.
#include "GuiObjects.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace test_support {

namespace {

BOOL CALLBACK AddTaskBarWindow(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE), ex = GetWindowLongPtrA(window, GWL_EXSTYLE);
    if (style & WS_CHILD) return TRUE;
    const bool appWindow = (ex & WS_EX_APPWINDOW) != 0;
    if ((ex & WS_EX_TOOLWINDOW) && !appWindow) return TRUE;
    if (GetWindow(window, GW_OWNER) && !appWindow) return TRUE;
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

struct State {
    std::set<HWND> windows;
    std::set<HMENU> menus;
    std::set<HGDIOBJ> gdiObjects;
    int deviceContexts = 0;
    int failedDestroyMenu = 0;
    int failedDestroyWindow = 0;
};
State* g_state = nullptr;

// The system's entries, as the import table had them.
decltype(&CreateWindowExA) g_createWindowExA;
decltype(&CreateWindowExW) g_createWindowExW;
decltype(&DestroyWindow) g_destroyWindow;
decltype(&CreateMenu) g_createMenu;
decltype(&CreatePopupMenu) g_createPopupMenu;
decltype(&DestroyMenu) g_destroyMenu;
decltype(&GetDC) g_getDC;
decltype(&GetWindowDC) g_getWindowDC;
decltype(&ReleaseDC) g_releaseDC;
decltype(&CreateFontIndirectA) g_createFontIndirectA;
decltype(&CreateFontIndirectW) g_createFontIndirectW;
decltype(&CreateSolidBrush) g_createSolidBrush;
decltype(&CreatePen) g_createPen;

template <class T>
T Track(std::set<T>& set, T handle) {
    if (handle) set.insert(handle);
    return handle;
}

HWND WINAPI CountCreateWindowExA(DWORD ex, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w, int h, HWND parent, HMENU menu,
                                 HINSTANCE instance, LPVOID param) {
    return Track(g_state->windows, g_createWindowExA(ex, cls, name, style, x, y, w, h, parent, menu, instance, param));
}
HWND WINAPI CountCreateWindowExW(DWORD ex, LPCWSTR cls, LPCWSTR name, DWORD style, int x, int y, int w, int h, HWND parent, HMENU menu,
                                 HINSTANCE instance, LPVOID param) {
    return Track(g_state->windows, g_createWindowExW(ex, cls, name, style, x, y, w, h, parent, menu, instance, param));
}
BOOL WINAPI CountDestroyWindow(HWND window) {
    BOOL done = g_destroyWindow(window);
    if (!done) ++g_state->failedDestroyWindow;
    return done;
}
HMENU WINAPI CountCreateMenu() { return Track(g_state->menus, g_createMenu()); }
HMENU WINAPI CountCreatePopupMenu() { return Track(g_state->menus, g_createPopupMenu()); }
BOOL WINAPI CountDestroyMenu(HMENU menu) {
    BOOL done = g_destroyMenu(menu);
    if (!done) ++g_state->failedDestroyMenu;
    return done;
}
HDC WINAPI CountGetDC(HWND window) {
    HDC dc = g_getDC(window);
    if (dc) ++g_state->deviceContexts;
    return dc;
}
HDC WINAPI CountGetWindowDC(HWND window) {
    HDC dc = g_getWindowDC(window);
    if (dc) ++g_state->deviceContexts;
    return dc;
}
int WINAPI CountReleaseDC(HWND window, HDC dc) {
    int released = g_releaseDC(window, dc);
    if (released) --g_state->deviceContexts;
    return released;
}
HFONT WINAPI CountCreateFontIndirectA(const LOGFONTA* font) {
    return static_cast<HFONT>(Track<HGDIOBJ>(g_state->gdiObjects, g_createFontIndirectA(font)));
}
HFONT WINAPI CountCreateFontIndirectW(const LOGFONTW* font) {
    return static_cast<HFONT>(Track<HGDIOBJ>(g_state->gdiObjects, g_createFontIndirectW(font)));
}
HBRUSH WINAPI CountCreateSolidBrush(COLORREF color) {
    return static_cast<HBRUSH>(Track<HGDIOBJ>(g_state->gdiObjects, g_createSolidBrush(color)));
}
HPEN WINAPI CountCreatePen(int style, int width, COLORREF color) {
    return static_cast<HPEN>(Track<HGDIOBJ>(g_state->gdiObjects, g_createPen(style, width, color)));
}

struct Hook {
    const char* name;
    void** original;
    void* replacement;
};

const Hook kHooks[] = {
    {"CreateWindowExA", reinterpret_cast<void**>(&g_createWindowExA), reinterpret_cast<void*>(&CountCreateWindowExA)},
    {"CreateWindowExW", reinterpret_cast<void**>(&g_createWindowExW), reinterpret_cast<void*>(&CountCreateWindowExW)},
    {"DestroyWindow", reinterpret_cast<void**>(&g_destroyWindow), reinterpret_cast<void*>(&CountDestroyWindow)},
    {"CreateMenu", reinterpret_cast<void**>(&g_createMenu), reinterpret_cast<void*>(&CountCreateMenu)},
    {"CreatePopupMenu", reinterpret_cast<void**>(&g_createPopupMenu), reinterpret_cast<void*>(&CountCreatePopupMenu)},
    {"DestroyMenu", reinterpret_cast<void**>(&g_destroyMenu), reinterpret_cast<void*>(&CountDestroyMenu)},
    {"GetDC", reinterpret_cast<void**>(&g_getDC), reinterpret_cast<void*>(&CountGetDC)},
    {"GetWindowDC", reinterpret_cast<void**>(&g_getWindowDC), reinterpret_cast<void*>(&CountGetWindowDC)},
    {"ReleaseDC", reinterpret_cast<void**>(&g_releaseDC), reinterpret_cast<void*>(&CountReleaseDC)},
    {"CreateFontIndirectA", reinterpret_cast<void**>(&g_createFontIndirectA), reinterpret_cast<void*>(&CountCreateFontIndirectA)},
    {"CreateFontIndirectW", reinterpret_cast<void**>(&g_createFontIndirectW), reinterpret_cast<void*>(&CountCreateFontIndirectW)},
    {"CreateSolidBrush", reinterpret_cast<void**>(&g_createSolidBrush), reinterpret_cast<void*>(&CountCreateSolidBrush)},
    {"CreatePen", reinterpret_cast<void**>(&g_createPen), reinterpret_cast<void*>(&CountCreatePen)},
};

// Points the program module's import-table entries of the hooked calls at
// their replacements (install) or back at the originals.
void PatchImports(bool install) {
    for (const Hook& hook : kHooks) {
        void* previous = ReplaceImport(hook.name, install ? hook.replacement : *hook.original);
        if (install) *hook.original = previous;
    }
}

template <class T, class Alive>
int CountAlive(std::set<T>& set, Alive alive) {
    for (auto it = set.begin(); it != set.end();) it = alive(*it) ? std::next(it) : set.erase(it);
    return static_cast<int>(set.size());
}

} // namespace

void* ReplaceImport(const char* function, void* replacement) {
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    void* previous = nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); imports.VirtualAddress && d->Name; ++d) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<const char*>(reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            if (std::strcmp(function, name) != 0) continue;
            previous = reinterpret_cast<void*>(addresses->u1.Function);
            DWORD old = 0;
            VirtualProtect(&addresses->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            addresses->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof(void*), old, &old);
        }
    }
    return previous;
}

std::vector<HWND> TaskBarButtonWindows() {
    std::vector<HWND> windows;
    EnumWindows(&AddTaskBarWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

GuiObjectCount::GuiObjectCount() {
    if (g_state) throw std::logic_error("one GuiObjectCount at a time");
    g_state = new State;
    PatchImports(true);
}

GuiObjectCount::~GuiObjectCount() {
    PatchImports(false);
    delete g_state;
    g_state = nullptr;
}

int GuiObjectCount::Windows() const { return CountAlive(g_state->windows, [](HWND w) { return IsWindow(w) != FALSE; }); }
int GuiObjectCount::Menus() const { return CountAlive(g_state->menus, [](HMENU m) { return IsMenu(m) != FALSE; }); }
int GuiObjectCount::GdiObjects() const {
    return CountAlive(g_state->gdiObjects, [](HGDIOBJ o) { return GetObjectType(o) != 0; });
}
int GuiObjectCount::DeviceContexts() const { return g_state->deviceContexts; }
int GuiObjectCount::FailedDestroyMenu() const { return g_state->failedDestroyMenu; }
int GuiObjectCount::FailedDestroyWindow() const { return g_state->failedDestroyWindow; }

} // namespace test_support
