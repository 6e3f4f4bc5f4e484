// holdfile: keeps a file open without sharing, as a program that has locked
// a document does, or with --load keeps a DLL loaded, as a program that uses
// it does, until it is killed or its time is up.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    unsigned long seconds = 60;
    bool load = false;
    bool usage = argc < 2;
    for (int i = 2; i < argc && !usage; ++i) {
        if (wcscmp(argv[i], L"--load") == 0) {
            load = true;
        } else if (wcscmp(argv[i], L"--seconds") == 0 && i + 1 < argc) {
            wchar_t* end = nullptr;
            seconds = wcstoul(argv[++i], &end, 10);
            usage = end == argv[i] || *end != L'\0';
        } else {
            usage = true;
        }
    }
    if (usage) {
        fputs("usage: holdfile PATH [--load] [--seconds N]\n", stderr);
        return 2;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    if (load) {
        // Mapped as an image, as a program's loaded DLL is; its code never runs.
        if (!LoadLibraryExW(argv[1], nullptr, DONT_RESOLVE_DLL_REFERENCES)) {
            fprintf(stderr, "holdfile: cannot load the file (error %lu)\n", GetLastError());
            return 1;
        }
    } else {
        file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "holdfile: cannot open the file (error %lu)\n", GetLastError());
            return 1;
        }
    }
    _setmode(_fileno(stdout), _O_BINARY);
    fputs("held\n", stdout);
    fflush(stdout);
    Sleep(seconds * 1000);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return 0;
}
