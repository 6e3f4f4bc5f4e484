// showmessage: shows one message box with OK and Cancel, so the probe's reading
// and pressing can be tested on a dialog that stays open. Exits with the button's id.
#include <windows.h>
#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 3) return 100;
    return MessageBoxW(nullptr, argv[2], argv[1], MB_OKCANCEL);
}
