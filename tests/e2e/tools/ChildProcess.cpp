// Child processes for the end-to-end tests (see ChildProcess.h).
#include "ChildProcess.h"

#include "rtl/CommandLine.h"

namespace e2e {

std::wstring OwnFolder() {
    wchar_t buf[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 4);
    std::wstring path(buf, n);
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring SystemFolder() {
    wchar_t buffer[MAX_PATH];
    GetSystemDirectoryW(buffer, MAX_PATH);
    std::wstring s(buffer);
    if (s.back() != L'\\') s += L'\\';
    return s;
}

std::wstring QuoteArg(const std::wstring& arg) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is UTF-16 here");
    const rtl::WideString quoted =
        rtl::QuoteCommandLineArg(rtl::WideStringView(reinterpret_cast<const char16_t*>(arg.data()), arg.size()));
    return std::wstring(reinterpret_cast<const wchar_t*>(quoted.data()), quoted.size());
}

std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring line = QuoteArg(program);
    for (const auto& a : args) line += L" " + QuoteArg(a);
    return line;
}

std::wstring UnescapeProbeText(const std::string& utf8) {
    std::wstring wide;
    if (!utf8.empty()) {
        int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        wide.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    }
    std::wstring out;
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] != L'\\' || i + 1 == wide.size()) {
            out += wide[i];
            continue;
        }
        switch (wide[++i]) {
        case L't': out += L'\t'; break;
        case L'r': out += L'\r'; break;
        case L'n': out += L'\n'; break;
        default: out += wide[i];
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

ChildProcess::ChildProcess(const std::wstring& program, const std::vector<std::wstring>& args, bool suspended) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&stdoutRead_, &write, &inherit, 0)) return;
    SetHandleInformation(stdoutRead_, HANDLE_FLAG_INHERIT, 0);
    HANDLE err = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &err, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = write;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::wstring line = CommandLine(program, args);
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, suspended ? CREATE_SUSPENDED : 0, nullptr,
                       nullptr, &si, &pi)) {
        if (suspended) thread_ = pi.hThread;
        else CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        pid_ = pi.dwProcessId;
    }
    CloseHandle(write);
    if (err) CloseHandle(err);
}

ChildProcess::~ChildProcess() {
    Kill();
    if (thread_) CloseHandle(thread_);
    if (process_) CloseHandle(process_);
    if (stdoutRead_) CloseHandle(stdoutRead_);
}

bool ChildProcess::Pump() {
    if (!stdoutRead_) return false;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(stdoutRead_, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        char buf[4096];
        DWORD got = 0;
        if (!ReadFile(stdoutRead_, buf, available < sizeof(buf) ? available : sizeof(buf), &got, nullptr) || got == 0)
            return false;
        output_.append(buf, got);
    }
}

bool ChildProcess::ReadLine(std::string& line, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        bool open = Pump();
        size_t end = output_.find('\n', consumed_);
        if (end != std::string::npos) {
            line = output_.substr(consumed_, end - consumed_);
            consumed_ = end + 1;
            return true;
        }
        if (!open || GetTickCount() - start >= timeoutMs) return false;
        Sleep(5);
    }
}

bool ChildProcess::Wait(DWORD timeoutMs) {
    if (!process_) return false;
    const DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (WaitForSingleObject(process_, 5) == WAIT_OBJECT_0) break;
        if (GetTickCount() - start >= timeoutMs) return false;
    }
    while (Pump()) {
        DWORD available = 0;
        if (!PeekNamedPipe(stdoutRead_, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
    }
    GetExitCodeProcess(process_, &exitCode_);
    return true;
}

void ChildProcess::Resume() {
    if (!thread_) return;
    ResumeThread(thread_);
    CloseHandle(thread_);
    thread_ = nullptr;
}

void ChildProcess::Kill() {
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 0xDEAD);
        WaitForSingleObject(process_, 5000);
        GetExitCodeProcess(process_, &exitCode_);
    }
}

RunResult RunProgram(const std::wstring& program, const std::vector<std::wstring>& args, DWORD timeoutMs) {
    RunResult r;
    ChildProcess child(program, args);
    if (!child.Started()) return r;
    r.finished = child.Wait(timeoutMs);
    r.exitCode = r.finished ? child.ExitCode() : STILL_ACTIVE;
    r.output = child.Output();
    return r;
}

std::wstring TakeMessageBox(const std::wstring& probe, DWORD pid, const std::wstring& caption, DWORD timeoutMs) {
    std::vector<std::wstring> wait{L"wait", L"--class", L"#32770"};
    if (!caption.empty()) wait.insert(wait.end(), {L"--caption", caption});
    wait.insert(wait.end(), {L"--pid", std::to_wstring(pid), L"--timeout", std::to_wstring(timeoutMs)});
    RunResult w = RunProgram(probe, wait);
    if (w.exitCode != 0) return L"<no message box>";
    std::wstring hwnd = UnescapeProbeText(Lines(w.output).at(0));
    RunResult t = RunProgram(probe, {L"texts", L"--hwnd", hwnd});
    std::wstring message;
    for (const std::string& line : Lines(t.output)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos && line.substr(0, tab) == "Static") {
            std::wstring text = UnescapeProbeText(line.substr(tab + 1));
            if (text.size() > message.size()) message = text;
        }
    }
    RunProgram(probe, {L"press", L"--hwnd", hwnd, L"--button", L"OK"});
    return message;
}

bool RunAsWindows98(bool on) {
    static constexpr wchar_t kAppKey[] = L"Software\\Wine\\AppDefaults\\Marrowind_win9x.exe";
    if (!on) {
        SetEnvironmentVariableW(L"MARROWIND_TEST_WIN98", nullptr);
        const LSTATUS gone = RegDeleteKeyW(HKEY_CURRENT_USER, kAppKey);
        return gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND;
    }
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS set = RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"win98"), sizeof(L"win98"));
    RegCloseKey(key);
    return set == ERROR_SUCCESS && SetEnvironmentVariableW(L"MARROWIND_TEST_WIN98", L"1");
}

} // namespace e2e
