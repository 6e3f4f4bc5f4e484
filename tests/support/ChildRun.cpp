// Child runs of a test program: a copy with settings of its own.
#include "ChildRun.h"

#include "win/Registry.h"
#include "win/WinApi.h"

namespace test_support {

namespace {
// Set in every child; the second one in a Windows 98 child.
constexpr wchar_t kChildFlag[] = L"MARROWIND_TEST_CHILD";
constexpr wchar_t kWin98Flag[] = L"MARROWIND_TEST_WIN98";

bool HasVariable(const wchar_t* name) {
    HostCalls host;
    return GetEnvironmentVariableW(name, nullptr, 0) != 0;
}
} // namespace

bool IsChild() { return HasVariable(kChildFlag); }
bool IsWin98Child() { return HasVariable(kWin98Flag); }

std::optional<WideString> GetEnv(const WideString& name) {
    HostCalls host;
    DWORD n = GetEnvironmentVariableW(win::WStr(name), nullptr, 0);
    if (!n) return std::nullopt;
    std::vector<wchar_t> buffer(n);
    n = GetEnvironmentVariableW(win::WStr(name), buffer.data(), n);
    return win::FromW(buffer.data(), n);
}

void SetEnv(const WideString& name, const std::optional<WideString>& value) {
    HostCalls host;
    SetEnvironmentVariableW(win::WStr(name), value ? win::WStr(*value) : nullptr);
}

WideString ProgramFolder() {
    HostCalls host;
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    WideString path = win::FromW(self, n);
    return path.substr(0, path.find_last_of(u'\\'));
}

DWORD Run(const WideString& filter, const Options& options) {
    HostCalls host;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    WideString program = win::FromW(self);
    WideString appKey, folder;
    std::vector<WideString> placed;
    const bool copy = options.Win98 || !options.Version.empty() || !options.NativeFirst.empty() || !options.Disabled.empty() || !options.FilesBeside.empty();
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
        placed.push_back(program);
        for (const auto& [source, target] : options.FilesBeside) {
            WideString path = folder + u"\\" + target;
            if (!CopyFileW(win::WStr(source), win::WStr(path), FALSE)) ADD_FAILURE() << "cannot copy " << rtl::ToUtf8(source);
            placed.push_back(path);
        }
        appKey = u"Software\\Wine\\AppDefaults\\" + name;
        win::TQorRegistry reg;
        reg.RootKey = HKEY_CURRENT_USER;
        if ((options.Win98 || !options.Version.empty()) && reg.OpenKey(appKey, true))
            reg.WriteString(u"Version", options.Version.empty() ? WideString(u"win98") : options.Version);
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
    if (options.Win98) change(win::FromW(kWin98Flag), WideString(u"1"));
    for (const auto& [name, value] : options.Env) change(name, value);

    WideString commandLine = u"\"" + program + u"\" --gtest_filter=" + filter + u" --gtest_brief=1";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessW(nullptr, win::WBuf(commandLine), nullptr, nullptr, TRUE, 0, nullptr,
                                  copy ? win::WStr(folder) : nullptr, &si, &pi);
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
        for (const WideString& file : placed) DeleteFileW(win::WStr(file));
        RemoveDirectoryW(win::WStr(folder));
    }
    return result;
}

void Win98ChildTest::SetUp() {
    if (!IsWin98Child()) GTEST_SKIP() << "runs in the child that Wine reports as Windows 98";
    ASSERT_TRUE(EmulatingWin9x());
    win::ResetPlatformCache();
    ASSERT_TRUE(win::IsWin9x());
}

} // namespace test_support
