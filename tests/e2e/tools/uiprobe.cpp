// uiprobe: finds, reads and drives the windows of another process from outside,
// the way a person would, for the end-to-end tests under Wine.
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: uiprobe COMMAND WINDOW [--pid N] [--visible] [--timeout MS]\n"
    "  wait                  wait for the window, print its handle in hex\n"
    "  texts                 print \"class<TAB>text\" of the window, then of each child\n"
    "  press --button TEXT   click the child button whose text is TEXT ('&' ignored)\n"
    "  press --id N          click the child control with id N\n"
    "  text --id N           print the text of the child control with id N\n"
    "  text --child-class C [--index K]  the text of the K-th (from 0) child of class C\n"
    "  keys --keys SPEC      type keys into the window (made the foreground window):\n"
    "                        '+'-joined chords separated by blanks, e.g. \"ctrl+c esc\"\n"
    "  rect                  print the window's screen rectangle: left top width height\n"
    "  styles                print the window's style, extended style and owner window in hex\n"
    "  clipboard             print the clipboard's text (the window options are ignored)\n"
    "  close                 send WM_CLOSE to the window\n"
    "  gone                  wait until the window no longer exists\n"
    "  watch --pid N         until process N ends, print \"watching\", then each visible\n"
    "                        top-level window of it once: handle, class, caption\n"
    "                        (exit code 1 when the time is up first)\n"
    "WINDOW: --hwnd HEX, or any of --caption TEXT, --caption-prefix TEXT, --class NAME\n"
    "Texts are UTF-8 with \\\\, \\t, \\r and \\n escaped. --timeout defaults to 10000 ms.\n"
    "Exit code: 0 done, 1 not found or timed out, 2 usage.\n";

struct Options {
    std::wstring command;
    std::wstring caption;
    bool captionGiven = false;
    std::wstring captionPrefix;
    bool prefixGiven = false;
    std::wstring className;
    HWND hwnd = nullptr;
    DWORD pid = 0;
    bool visible = false;
    DWORD timeoutMs = 10000;
    std::wstring button;
    bool buttonGiven = false;
    int childId = -1;
    std::wstring childClass;
    int childIndex = 0;
    std::wstring keys;
};

void Write(const std::wstring& text) {
    if (text.empty()) return;
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    fwrite(out.data(), 1, out.size(), stdout);
}

// One window per line, so line breaks and tabs inside a text must not break the record.
std::wstring Escape(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'\t': out += L"\\t"; break;
        case L'\r': out += L"\\r"; break;
        case L'\n': out += L"\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::wstring HandleText(HWND h) {
    wchar_t buf[32];
    swprintf(buf, 32, L"0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)));
    return buf;
}

std::wstring ClassOf(HWND h) {
    wchar_t buf[256] = {};
    GetClassNameW(h, buf, 256);
    return buf;
}

// WM_GETTEXT is marshalled across processes for the standard controls; the
// time-out keeps a hung target from hanging the probe.
std::wstring TextOf(HWND h) {
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len)) {
        wchar_t buf[1024] = {};
        GetWindowTextW(h, buf, 1024);
        return buf;
    }
    std::wstring text(len + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             2000, &got))
        return {};
    text.resize(got < len ? got : len);
    return text;
}

std::wstring WithoutAmpersands(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&') {
            if (i + 1 < s.size() && s[i + 1] == L'&') out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

bool Matches(HWND h, const Options& o) {
    if (o.hwnd) return IsWindow(h) && h == o.hwnd && (!o.visible || IsWindowVisible(h));
    if (o.visible && !IsWindowVisible(h)) return false;
    if (o.pid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid != o.pid) return false;
    }
    if (!o.className.empty() && _wcsicmp(ClassOf(h).c_str(), o.className.c_str()) != 0) return false;
    if (o.captionGiven || o.prefixGiven) {
        wchar_t buf[1024] = {};
        GetWindowTextW(h, buf, 1024);
        std::wstring caption = buf;
        if (o.captionGiven && caption != o.caption) return false;
        if (o.prefixGiven && caption.compare(0, o.captionPrefix.size(), o.captionPrefix) != 0) return false;
    }
    return true;
}

struct Search {
    const Options* options;
    HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    if (!Matches(h, *s->options)) return TRUE;
    s->found = h;
    return FALSE;
}

BOOL CALLBACK CollectChild(HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}

HWND FindTopLevel(const Options& o) {
    if (o.hwnd) return Matches(o.hwnd, o) ? o.hwnd : nullptr;
    Search search{&o, nullptr};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

HWND FindButton(HWND parent, const std::wstring& text) {
    const std::wstring wanted = WithoutAmpersands(text);
    for (HWND child : Children(parent)) {
        if (_wcsicmp(ClassOf(child).c_str(), L"Button") == 0 && WithoutAmpersands(TextOf(child)) == wanted)
            return child;
    }
    return nullptr;
}

HWND FindChild(HWND parent, const Options& o) {
    if (o.childId >= 0) return GetDlgItem(parent, o.childId);
    int index = 0;
    for (HWND child : Children(parent))
        if (_wcsicmp(ClassOf(child).c_str(), o.childClass.c_str()) == 0 && index++ == o.childIndex) return child;
    return nullptr;
}

// Key names of the SPEC; anything else of one character is that key.
bool VirtualKey(const std::wstring& name, WORD& vk) {
    static const std::pair<const wchar_t*, WORD> names[] = {
        {L"ctrl", VK_CONTROL}, {L"shift", VK_SHIFT}, {L"alt", VK_MENU}, {L"esc", VK_ESCAPE}, {L"enter", VK_RETURN},
        {L"tab", VK_TAB}, {L"space", VK_SPACE}, {L"f1", VK_F1},
    };
    for (const auto& [n, k] : names)
        if (_wcsicmp(name.c_str(), n) == 0) {
            vk = k;
            return true;
        }
    if (name.size() != 1) return false;
    SHORT scan = VkKeyScanW(name[0]);
    if (scan == -1) return false;
    vk = LOBYTE(scan);
    return true;
}

// Presses each chord: its keys down in order, then up in reverse.
bool SendKeys(const std::wstring& spec) {
    std::vector<INPUT> inputs;
    size_t i = 0;
    while (i < spec.size()) {
        size_t end = spec.find(L' ', i);
        if (end == std::wstring::npos) end = spec.size();
        std::wstring chord = spec.substr(i, end - i);
        i = end + 1;
        if (chord.empty()) continue;
        std::vector<WORD> keys;
        size_t j = 0;
        while (j <= chord.size()) {
            size_t plus = chord.find(L'+', j + 1);   // a lone '+' is the key itself
            if (plus == std::wstring::npos) plus = chord.size();
            WORD vk;
            if (!VirtualKey(chord.substr(j, plus - j), vk)) return false;
            keys.push_back(vk);
            j = plus + 1;
        }
        for (WORD vk : keys) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = vk;
            inputs.push_back(in);
        }
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = *it;
            in.ki.dwFlags = KEYEVENTF_KEYUP;
            inputs.push_back(in);
        }
    }
    for (INPUT& in : inputs) {
        if (SendInput(1, &in, sizeof in) != 1) return false;
        Sleep(5);
    }
    return true;
}

int PrintClipboard() {
    for (int attempt = 0; !OpenClipboard(nullptr); ++attempt) {
        if (attempt == 100) return kNotFound;
        Sleep(10);
    }
    std::wstring text;
    bool found = false;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            size_t max = GlobalSize(h) / sizeof(wchar_t), n = 0;
            while (n < max && p[n]) ++n;
            text.assign(p, n);
            found = true;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    if (!found) return kNotFound;
    Write(Escape(text) + L"\n");
    return kFound;
}

// Polls until `found` gives a window or the time is up.
template <typename F> HWND WaitFor(const Options& o, F found) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND h = found()) return h;
        if (GetTickCount() - start >= o.timeoutMs) return nullptr;
        Sleep(10);
    }
}

bool ParseNumber(const wchar_t* text, int base, unsigned long long& out) {
    wchar_t* end = nullptr;
    errno = 0;
    out = wcstoull(text, &end, base);
    return end != text && *end == L'\0' && errno == 0;
}

bool Parse(int argc, wchar_t** argv, Options& o) {
    if (argc < 2) return false;
    o.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--visible") {
            o.visible = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const wchar_t* v = argv[++i];
        unsigned long long n = 0;
        if (a == L"--caption") {
            o.caption = v;
            o.captionGiven = true;
        } else if (a == L"--caption-prefix") {
            o.captionPrefix = v;
            o.prefixGiven = true;
        } else if (a == L"--class") {
            o.className = v;
        } else if (a == L"--hwnd") {
            if (!ParseNumber(v, 16, n) || n == 0) return false;
            o.hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(n));
        } else if (a == L"--pid") {
            if (!ParseNumber(v, 10, n) || n == 0 || n > 0xFFFFFFFFull) return false;
            o.pid = static_cast<DWORD>(n);
        } else if (a == L"--timeout") {
            if (!ParseNumber(v, 10, n) || n > 0x7FFFFFFFull) return false;
            o.timeoutMs = static_cast<DWORD>(n);
        } else if (a == L"--button") {
            o.button = v;
            o.buttonGiven = true;
        } else if (a == L"--id") {
            if (!ParseNumber(v, 10, n) || n > 0xFFFF) return false;
            o.childId = static_cast<int>(n);
        } else if (a == L"--child-class") {
            o.childClass = v;
        } else if (a == L"--index") {
            if (!ParseNumber(v, 10, n) || n > 0xFFFF) return false;
            o.childIndex = static_cast<int>(n);
        } else if (a == L"--keys") {
            o.keys = v;
        } else {
            return false;
        }
    }
    if (o.command == L"clipboard") return true;
    if (o.command == L"watch") return o.pid && !o.hwnd && !o.captionGiven && !o.prefixGiven && o.className.empty();
    const bool byHandle = o.hwnd != nullptr;
    const bool byName = o.captionGiven || o.prefixGiven || !o.className.empty();
    if (byHandle == byName) return false;
    if (byHandle && o.pid) return false;
    const bool child = o.childId >= 0 || !o.childClass.empty();
    if (o.command == L"press" && o.buttonGiven == child) return false;
    if (o.buttonGiven && o.command != L"press") return false;
    if (child && o.command != L"press" && o.command != L"text") return false;
    if (o.command == L"text" && !child) return false;
    if ((o.command == L"keys") == o.keys.empty()) return false;
    return o.command == L"wait" || o.command == L"texts" || o.command == L"press" || o.command == L"close" ||
           o.command == L"gone" || o.command == L"text" || o.command == L"keys" || o.command == L"rect" ||
           o.command == L"styles";
}

BOOL CALLBACK CollectVisibleOfProcess(HWND h, LPARAM p) {
    auto* search = reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == search->first && IsWindowVisible(h)) search->second.push_back(h);
    return TRUE;
}

// Every window that process Pid shows while it runs, each printed once.
int Watch(const Options& o) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, o.pid);
    if (!process) return kNotFound;
    Write(L"watching\n");
    fflush(stdout);
    std::vector<HWND> seen;
    const DWORD start = GetTickCount();
    int rc = kFound;
    for (bool running = true; running;) {
        running = WaitForSingleObject(process, 5) == WAIT_TIMEOUT;
        std::pair<DWORD, std::vector<HWND>> search{o.pid, {}};
        EnumWindows(CollectVisibleOfProcess, reinterpret_cast<LPARAM>(&search));
        for (HWND h : search.second) {
            bool known = false;
            for (HWND s : seen) known = known || s == h;
            if (known) continue;
            seen.push_back(h);
            Write(HandleText(h) + L"\t" + Escape(ClassOf(h)) + L"\t" + Escape(TextOf(h)) + L"\n");
            fflush(stdout);
        }
        if (running && GetTickCount() - start >= o.timeoutMs) {
            rc = kNotFound;
            break;
        }
    }
    CloseHandle(process);
    return rc;
}

int Run(const Options& o) {
    if (o.command == L"clipboard") return PrintClipboard();
    if (o.command == L"watch") return Watch(o);
    if (o.command == L"gone") {
        const DWORD start = GetTickCount();
        while (FindTopLevel(o)) {
            if (GetTickCount() - start >= o.timeoutMs) return kNotFound;
            Sleep(10);
        }
        return kFound;
    }
    HWND window = WaitFor(o, [&] { return FindTopLevel(o); });
    if (!window) return kNotFound;
    if (o.command == L"wait") {
        Write(HandleText(window) + L"\n");
    } else if (o.command == L"texts") {
        std::wstring out = Escape(ClassOf(window)) + L"\t" + Escape(TextOf(window)) + L"\n";
        for (HWND child : Children(window)) out += Escape(ClassOf(child)) + L"\t" + Escape(TextOf(child)) + L"\n";
        Write(out);
    } else if (o.command == L"press") {
        HWND button = WaitFor(o, [&] {
            if (!IsWindow(window)) return static_cast<HWND>(nullptr);
            return o.buttonGiven ? FindButton(window, o.button) : FindChild(window, o);
        });
        if (!button) return kNotFound;
        // Posted, not sent: a click that opens a modal window must not block the probe.
        PostMessageW(button, BM_CLICK, 0, 0);
        Write(HandleText(button) + L"\n");
    } else if (o.command == L"text") {
        HWND child = WaitFor(o, [&] { return IsWindow(window) ? FindChild(window, o) : nullptr; });
        if (!child) return kNotFound;
        Write(Escape(TextOf(child)) + L"\n");
    } else if (o.command == L"rect") {
        RECT r{};
        GetWindowRect(window, &r);
        Write(std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) + L" " +
              std::to_wstring(r.bottom - r.top) + L"\n");
    } else if (o.command == L"styles") {
        wchar_t line[64];
        swprintf(line, 64, L"%lx %lx ", static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
                 static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)));
        Write(line + HandleText(GetWindow(window, GW_OWNER)) + L"\n");
    } else if (o.command == L"keys") {
        SetForegroundWindow(window);
        if (!SendKeys(o.keys)) return kUsage;
    } else if (o.command == L"close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return kFound;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    _setmode(_fileno(stdout), _O_BINARY);
    Options options;
    if (!argv || !Parse(argc, argv, options)) {
        fputs(kUsageText, stderr);
        return kUsage;
    }
    int rc = Run(options);
    fflush(stdout);
    LocalFree(argv);
    return rc;
}
