// holdfile: keeps a file open without sharing, as a program that has loaded a
// DLL or locked a document does, until it is killed or its time is up.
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
    if (argc == 4 && wcscmp(argv[2], L"--seconds") == 0) {
        wchar_t* end = nullptr;
        seconds = wcstoul(argv[3], &end, 10);
        if (end == argv[3] || *end != L'\0') argc = 0;
    } else if (argc != 2) {
        argc = 0;
    }
    if (argc == 0) {
        fputs("usage: holdfile PATH [--seconds N]\n", stderr);
        return 2;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    fputs("held\n", stdout);
    fflush(stdout);
    Sleep(seconds * 1000);
    CloseHandle(file);
    return 0;
}
