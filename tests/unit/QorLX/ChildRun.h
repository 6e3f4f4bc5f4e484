// Runs some of this test program's tests again in a child process that Wine
// starts differently: a copy of the program in a folder of its own with
// settings for that copy only under HKCU\Software\Wine\AppDefaults\<copy>.exe
// (Version = win98 makes Wine report Windows 98; DllOverrides makes it prefer
// DLLs beside the copy over its own). The global keys would change every
// program that starts in the shared prefix meanwhile.
//
// Wine deviation: a child started from a Wine process sees variables set here
// in its environment, but Wine has already taken its DLL overrides and its
// locales from the environment Wine itself was started with. Those are set
// on the test's ctest entry instead.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtl/WideString.h"
#include "win/Registry.h"
#include "win/WinApi.h"

namespace child_run {

using rtl::WideString;

// Set in every child: the tests that only make sense there look for it.
inline constexpr wchar_t kChildFlag[] = L"MARROWIND_TEST_CHILD";

inline bool IsChild() { return GetEnvironmentVariableW(kChildFlag, nullptr, 0) != 0; }

inline std::optional<WideString> GetEnv(const WideString& name) {
    DWORD n = GetEnvironmentVariableW(win::WStr(name), nullptr, 0);
    if (!n) return std::nullopt;
    std::vector<wchar_t> buffer(n);
    n = GetEnvironmentVariableW(win::WStr(name), buffer.data(), n);
    return win::FromW(buffer.data(), n);
}

inline void SetEnv(const WideString& name, const std::optional<WideString>& value) {
    SetEnvironmentVariableW(win::WStr(name), value ? win::WStr(*value) : nullptr);
}

struct Options {
    // Variables to set (a value) or remove (none) in the child's environment.
    std::vector<std::pair<WideString, std::optional<WideString>>> Env;
    bool Win98 = false;
    // Modules (such as u"mapi32") that the child loads from its own folder
    // first, although Wine has them built in.
    std::vector<WideString> NativeFirst;
    // Modules that the child cannot load at all (neither ours nor Wine's).
    std::vector<WideString> Disabled;
};

// The folder of the program that runs: the copy's own folder in a child.
inline WideString ProgramFolder() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    WideString path = win::FromW(self, n);
    return path.substr(0, path.find_last_of(u'\\'));
}

// Runs the tests that Filter selects in a child and gives its exit code
// (0 when they all passed; their output goes to this program's output).
inline DWORD Run(const WideString& filter, const Options& options) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    WideString program = win::FromW(self);
    WideString appKey, folder;
    const bool copy = options.Win98 || !options.NativeFirst.empty() || !options.Disabled.empty();
    if (copy) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        std::string id = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
        folder = win::FromW(temp) + rtl::W("marrowind-child-" + id);
        CreateDirectoryW(win::WStr(folder), nullptr);
        WideString name = rtl::W("marrowind_child_" + id + ".exe");
        program = folder + u"\\" + name;
        if (!CopyFileW(self, win::WStr(program), FALSE)) return GetLastError();
        appKey = u"Software\\Wine\\AppDefaults\\" + name;
        win::TQorRegistry reg;
        reg.RootKey = HKEY_CURRENT_USER;
        if (options.Win98 && reg.OpenKey(appKey, true)) reg.WriteString(u"Version", u"win98");
        if (!options.NativeFirst.empty() && reg.OpenKey(appKey + u"\\DllOverrides", true))
            for (const WideString& module : options.NativeFirst) reg.WriteString(module, u"native,builtin");
        if (!options.Disabled.empty() && reg.OpenKey(appKey + u"\\DllOverrides", true))
            for (const WideString& module : options.Disabled) reg.WriteString(module, u"");
    }

    std::vector<std::pair<WideString, std::optional<WideString>>> saved;
    auto change = [&](const WideString& name, const std::optional<WideString>& value) {
        saved.emplace_back(name, GetEnv(name));
        SetEnv(name, value);
    };
    change(win::FromW(kChildFlag), WideString(u"1"));
    for (const auto& [name, value] : options.Env) change(name, value);

    WideString commandLine = u"\"" + program + u"\" --gtest_filter=" + filter + u" --gtest_brief=1";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessW(nullptr, win::WBuf(commandLine), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    DWORD result = started ? 1 : GetLastError();
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) SetEnv(it->first, it->second);
    if (started) {
        WaitForSingleObject(pi.hProcess, 300000);
        GetExitCodeProcess(pi.hProcess, &result);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (copy) {
        win::TQorRegistry reg;
        reg.RootKey = HKEY_CURRENT_USER;
        reg.DeleteKey(appKey);
        DeleteFileW(win::WStr(program));
        RemoveDirectoryW(win::WStr(folder));
    }
    return result;
}

} // namespace child_run
