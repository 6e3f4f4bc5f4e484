/* The template every resource module starts from: a minimal 32-bit DLL.
 * It is never run, only loaded as a data file and given resources, so its
 * code does nothing; the calls below exist only to give it one import from
 * each of kernel32, user32 and advapi32, as a real program DLL would have. */
#include <windows.h>

static volatile DWORD g_probe;
static const char g_purpose[] = "Marrowind resource module";

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    /* No reason has this value: the branch keeps the imports without running. */
    if (reason == 0xFFFFFFFFu) {
        g_probe = GetTickCount() + (DWORD)(UINT_PTR)GetDesktopWindow() + (DWORD)RegCloseKey(NULL) + (DWORD)g_purpose[0];
    }
    return TRUE;
}
