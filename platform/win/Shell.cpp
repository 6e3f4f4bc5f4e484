// Shell calls in wide text, narrow with conversion on the Windows 9x family.
#include "Shell.h"

#include <shellapi.h>

#include <string>

#include "SysCalls.h"

namespace win {

namespace {
HWND g_applicationWindow = nullptr;

// The shell library is loaded on first use: most runs never call it, and
// loading it (with what it imports) is a noticeable part of start-up.
template <class F>
F ShellProc(const char* name) {
    return LoadedSystemProc<F>("shell32.dll", name);
}

intptr_t RealShellExecute(HWND window, const WideString& operation, const WideString& file,
                          const WideString& parameters, const WideString& folder, int showCommand) {
    // Empty text stands for "not given": a null operation is the default verb
    // and a null folder the current one.
    auto wideOrNull = [](const WideString& s) { return s.empty() ? nullptr : WStr(s); };
    if (IsWin9x()) {
        std::string op = rtl::WideToAnsi(operation), f = rtl::WideToAnsi(file), p = rtl::WideToAnsi(parameters),
                    d = rtl::WideToAnsi(folder);
        auto narrowOrNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        auto execute = ShellProc<decltype(&ShellExecuteA)>("ShellExecuteA");
        // Without the shell the result is the "out of resources" code, 0.
        if (!execute) return 0;
        return reinterpret_cast<intptr_t>(
            execute(window, narrowOrNull(op), f.c_str(), narrowOrNull(p), narrowOrNull(d), showCommand));
    }
    auto execute = ShellProc<decltype(&ShellExecuteW)>("ShellExecuteW");
    if (!execute) return 0;
    return reinterpret_cast<intptr_t>(
        execute(window, wideOrNull(operation), WStr(file), wideOrNull(parameters), wideOrNull(folder), showCommand));
}

ShellExecuteHandler g_shellExecute = &RealShellExecute;
} // namespace

HWND ApplicationWindow() { return g_applicationWindow; }
void SetApplicationWindow(HWND window) { g_applicationWindow = window; }

intptr_t ShellExecuteAuto(HWND window, const WideString& operation, const WideString& file,
                          const WideString& parameters, const WideString& folder, int showCommand) {
    return g_shellExecute(window, operation, file, parameters, folder, showCommand);
}

ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler) {
    ShellExecuteHandler previous = g_shellExecute;
    g_shellExecute = handler ? handler : &RealShellExecute;
    return previous;
}

ShellFileOperationResult SHFileOperationAuto(HWND window, UINT operation, const WideString& from, const WideString& to,
                                             WORD flags, const WideString& progressTitle) {
    ShellFileOperationResult result;
    if (IsWin9x()) {
        // WideToAnsi converts the whole text, the list's embedded NULs included.
        std::string f = rtl::WideToAnsi(from), t = rtl::WideToAnsi(to), title = rtl::WideToAnsi(progressTitle);
        SHFILEOPSTRUCTA op{};
        op.hwnd = window;
        op.wFunc = operation;
        op.pFrom = f.c_str();
        op.pTo = t.c_str();
        op.fFlags = flags;
        op.hNameMappings = nullptr;
        op.lpszProgressTitle = title.c_str();
        auto operate = ShellProc<decltype(&SHFileOperationA)>("SHFileOperationA");
        result.Code = operate ? operate(&op) : ERROR_MOD_NOT_FOUND;
        result.Aborted = op.fAnyOperationsAborted != FALSE;
        return result;
    }
    SHFILEOPSTRUCTW op{};
    op.hwnd = window;
    op.wFunc = operation;
    op.pFrom = WStr(from);
    op.pTo = WStr(to);
    op.fFlags = flags;
    op.hNameMappings = nullptr;
    op.lpszProgressTitle = WStr(progressTitle);
    auto operate = ShellProc<decltype(&SHFileOperationW)>("SHFileOperationW");
    result.Code = operate ? operate(&op) : ERROR_MOD_NOT_FOUND;
    result.Aborted = op.fAnyOperationsAborted != FALSE;
    return result;
}

} // namespace win
