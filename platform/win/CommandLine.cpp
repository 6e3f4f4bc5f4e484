// The command line split into arguments (see CommandLine.h).
#include "CommandLine.h"

#include <windows.h>

#include "SysCalls.h"
#include "rtl/CommandLine.h"

namespace win {

std::vector<WideString> SplitCommandLineAuto(const WideString& line) {
    std::vector<WideString> args = rtl::SplitCommandLine(line);
    // Without arguments the shell library is not worth loading: the program
    // name's rule has no escapes, and our split already took it.
    if (args.size() <= 1 || IsWin9x()) return args;
    using SplitFn = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    auto split = LoadedSystemProc<SplitFn>("shell32.dll", "CommandLineToArgvW");
    if (!split) return args;
    int count = 0;
    LPWSTR* argv = split(WStr(line), &count);
    if (!argv) return args;
    args.clear();
    for (int i = 0; i < count; ++i) args.push_back(FromW(argv[i]));
    LocalFree(argv);
    return args;
}

WideString CommandLineText() { return IsWin9x() ? rtl::AnsiToWide(GetCommandLineA()) : FromW(GetCommandLineW()); }

std::vector<WideString> CommandLineArguments() {
    std::vector<WideString> args = SplitCommandLineAuto(CommandLineText());
    if (!args.empty()) args.erase(args.begin());
    return args;
}

} // namespace win
