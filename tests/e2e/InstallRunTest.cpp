// The real program under Wine, driven from outside as a person would: it
// installs SQL-DMO when it is missing or too old, leaves a current one alone,
// and shows what went wrong when it cannot finish. The installation runs
// also on the Windows 9x family: there a variant of the program runs as
// Windows 98 under the 9x emulation (tests/support), so a wide or NT-only
// call on its way fails as it would there.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <cstring>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

using e2e::ChildProcess;
using e2e::RunAsWindows98;
using e2e::RunProgram;
using e2e::SystemFolder;

const std::wstring kProgram = e2e::OwnFolder() + L"" MARROWIND_EXE_REL;
const std::wstring kWin9xProgram = e2e::OwnFolder() + L"" MARROWIND_WIN9X_EXE_REL;
const std::wstring kSetupDir = e2e::OwnFolder() + L"" SETUP_DIR_REL L"\\";
const std::wstring kRegFailProgram = e2e::OwnFolder() + L"" MARROWIND_REGFAIL_EXE_REL;
const std::wstring kProbe = e2e::OwnFolder() + L"" UIPROBE_REL;
const std::wstring kHold = e2e::OwnFolder() + L"" HOLDFILE_REL;
const std::wstring kPayload = e2e::OwnFolder() + L"" PAYLOAD_REL L"\\";
const std::wstring kDoubles = e2e::OwnFolder() + L"" DOUBLES_REL L"\\";
const std::wstring kFixtures = e2e::OwnFolder() + L"" FIXTURES_REL L"\\";

struct Target {
    const wchar_t* file;
    bool languageFolder;
    const wchar_t* version;
};
const Target kTargets[] = {
    {L"sqldmo.dll", false, L"1998.11.13.0"}, {L"sqldmo.rll", true, L"1998.11.13.0"},
    {L"sqlsvc.dll", false, L"1998.11.13.0"}, {L"sqlsvc.rll", true, L"1998.11.13.0"},
    {L"sqlwoa.dll", false, L"1999.10.20.1"}, {L"sqlwid.dll", false, L"1999.10.20.0"},
    {L"sqlresld.dll", false, L"1998.11.13.0"}, {L"w95scm.dll", false, L"1998.11.13.0"},
};

std::wstring TargetPath(const Target& t) { return SystemFolder() + (t.languageFolder ? L"Resources\\1033\\" : L"") + t.file; }

bool Exists(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring FileVersion(const std::wstring& path) {
    DWORD handle = 0, size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (!size) return L"";
    std::vector<uint8_t> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &len))
        return L"";
    return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionLS));
}

std::wstring ReadDefault(HKEY root, const std::wstring& key) {
    HKEY h;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return L"";
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
    LONG r = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS && type == REG_SZ ? buffer : L"";
}

std::wstring RegisteredServer() {
    std::wstring clsid = ReadDefault(HKEY_CLASSES_ROOT, L"SQLDMO.Application.7.0\\CLSID");
    return clsid.empty() ? L"" : ReadDefault(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InprocServer32");
}

void Unregister() {
    for (const wchar_t* progId : {L"SQLDMO.Application.7.0", L"SQLDMO.Application"}) {
        std::wstring clsid = ReadDefault(HKEY_CLASSES_ROOT, std::wstring(progId) + L"\\CLSID");
        if (!clsid.empty()) SHDeleteKeyW(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsid).c_str());
        SHDeleteKeyW(HKEY_CLASSES_ROOT, progId);
    }
}

// Registers a server file under the versioned ProgID, as an installed SQL-DMO would be.
void RegisterServerFile(const std::wstring& path) {
    const std::wstring clsid = L"{5E1D2B80-4C0A-4F57-8E54-3A1C0B9D7E11}";
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"SQLDMO.Application.7.0\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()), static_cast<DWORD>((clsid.size() + 1) * 2));
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsid + L"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), static_cast<DWORD>((path.size() + 1) * 2));
    RegCloseKey(key);
}

// Temporary files of a write-then-replace: the new file, and on the 9x family
// the old one renamed aside.
bool TemporaryFilesLeftIn(const std::wstring& folder) {
    for (const wchar_t* pattern : {L"mwi*.tmp", L"old*.tmp"}) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) continue;
        FindClose(find);
        return true;
    }
    return false;
}

class InstallRunBase : public ::testing::Test {
protected:
    void SetUp() override { CleanUp(); }
    void TearDown() override { CleanUp(); }

    static void CleanUp() {
        Unregister();
        for (const auto& t : kTargets) {
            SetFileAttributesW(TargetPath(t).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(TargetPath(t).c_str());
        }
        // The language folder goes too (only while empty, so nothing else is lost).
        RemoveDirectoryW((SystemFolder() + L"Resources\\1033").c_str());
        std::wstring resources = SystemFolder() + L"Resources";
        if (Exists(resources)) DeleteFileW(resources.c_str());
        else RemoveDirectoryW(resources.c_str());
    }

    // The error dialog the program shows ("<title>  (Application Error)"),
    // its message, then OK pressed.
    static std::wstring TakeMessage(DWORD pid, const std::wstring& title) {
        e2e::RunResult w = RunProgram(kProbe, {L"wait", L"--caption", title + L"  (Application Error)", L"--pid",
                                               std::to_wstring(pid), L"--visible", L"--timeout", L"30000"});
        if (w.exitCode != 0) return L"<no error dialog>";
        std::wstring hwnd = e2e::UnescapeProbeText(e2e::Lines(w.output).at(0));
        e2e::RunResult text = RunProgram(kProbe, {L"text", L"--hwnd", hwnd, L"--id", L"104"});   // the message
        EXPECT_EQ(RunProgram(kProbe, {L"press", L"--hwnd", hwnd, L"--id", L"100"}).exitCode, 0u);   // OK
        EXPECT_EQ(RunProgram(kProbe, {L"gone", L"--hwnd", hwnd}).exitCode, 0u);
        return text.exitCode == 0 ? e2e::UnescapeProbeText(e2e::Lines(text.output).at(0)) : L"<no message>";
    }

    // The main form stands for the program on the task bar: a top-level
    // window with the application-window style and no owner, while the
    // application window itself stays hidden.
    static void ExpectOwnTaskBarButton(ChildProcess& program, const std::wstring& hwnd) {
        struct Styles {
            unsigned long style = 0, exStyle = 0;
            std::string owner;
        };
        auto read = [](const std::vector<std::wstring>& args) {
            e2e::RunResult r = RunProgram(kProbe, args);
            Styles s;
            std::istringstream in(r.exitCode == 0 ? e2e::Lines(r.output).at(0) : std::string());
            in >> std::hex >> s.style >> s.exStyle >> s.owner;
            return s;
        };
        Styles main = read({L"styles", L"--hwnd", hwnd});
        EXPECT_TRUE(main.exStyle & WS_EX_APPWINDOW) << std::hex << main.exStyle;
        EXPECT_EQ(main.owner, "0x0");
        Styles application = read({L"styles", L"--class", L"MarrowindApplication", L"--pid", std::to_wstring(program.Pid())});
        EXPECT_NE(application.style, 0u) << "no application window";
        EXPECT_FALSE(application.style & WS_VISIBLE);
    }

    // After a failure the window stays (its caption shows how far the run got)
    // until the user closes it; then the program ends with the failure's exit code.
    static void ExpectWindowStaysUntilClosed(ChildProcess& program, const std::wstring& caption, DWORD exitCode) {
        EXPECT_FALSE(program.Wait(500)) << "the program ended by itself after a failure";
        e2e::RunResult w = RunProgram(kProbe, {L"wait", L"--caption", caption, L"--pid", std::to_wstring(program.Pid()), L"--timeout", L"5000"});
        ASSERT_EQ(w.exitCode, 0u) << "no main window captioned " << std::string(caption.begin(), caption.end());
        ExpectOwnTaskBarButton(program, e2e::UnescapeProbeText(e2e::Lines(w.output).at(0)));
        RunProgram(kProbe, {L"close", L"--caption", caption, L"--pid", std::to_wstring(program.Pid())});
        ASSERT_TRUE(program.Wait(20000));
        EXPECT_EQ(program.ExitCode(), exitCode) << "a failed run must not end as a success";
    }
};

// The runs that go the same way on both families: the NT family with the
// program itself, the 9x family with its variant reported as Windows 98
// (Wine's per-program setting) under the 9x emulation.
class InstallRun : public InstallRunBase, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        InstallRunBase::SetUp();
        if (!GetParam()) return;
        ASSERT_TRUE(RunAsWindows98(true));
    }
    void TearDown() override {
        if (GetParam()) RunAsWindows98(false);
        InstallRunBase::TearDown();
    }
    const std::wstring& Program() const { return GetParam() ? kWin9xProgram : kProgram; }
    // The message boxes carry the program's title: its file name.
    const wchar_t* Title() const { return GetParam() ? L"Marrowind_win9x" : L"Marrowind"; }
};

INSTANTIATE_TEST_SUITE_P(Families, InstallRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Win9x" : "NT"; });

TEST_P(InstallRun, AbsentSqlDmoIsInstalledAndRegistered) {
    e2e::RunResult run = RunProgram(Program(), {}, 60000);
    ASSERT_TRUE(run.finished) << "the program did not end by itself";
    EXPECT_EQ(run.exitCode, 0u);
    for (const auto& t : kTargets) {
        SCOPED_TRACE(std::string(t.file, t.file + wcslen(t.file)));
        ASSERT_TRUE(Exists(TargetPath(t)));
        EXPECT_EQ(FileSize(TargetPath(t)), FileSize(kPayload + t.file));
        EXPECT_EQ(FileVersion(TargetPath(t)), t.version);
    }
    EXPECT_EQ(RegisteredServer(), SystemFolder() + L"sqldmo.dll");
}

TEST_P(InstallRun, OutdatedSqlDmoIsReplaced) {
    RegisterServerFile(kDoubles + L"1998.10.99.99\\sqldmo.dll");
    e2e::RunResult run = RunProgram(Program(), {}, 60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(FileVersion(SystemFolder() + L"sqldmo.dll"), L"1998.11.13.0");
    EXPECT_EQ(RegisteredServer(), SystemFolder() + L"sqldmo.dll");
}

TEST_F(InstallRunBase, CurrentSqlDmoIsLeftAlone) {
    // 1998.11.0.0 is current although the carried files are 1998.11.13.0.
    for (const wchar_t* version : {L"1998.11.0.0", L"2000.80.194.0"}) {
        RegisterServerFile(kDoubles + version + L"\\sqldmo.dll");
        e2e::RunResult run = RunProgram(kProgram, {}, 60000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        for (const auto& t : kTargets) EXPECT_FALSE(Exists(TargetPath(t)));
        EXPECT_EQ(RegisteredServer(), kDoubles + version + L"\\sqldmo.dll");
        Unregister();
    }
}

TEST_F(InstallRunBase, VersionBeyondTheSignedMajorMinorDoesNotStopStartUp) {
    // Major 32768 does not fit the signed major.minor value; it is newer than
    // any minimum, so the program starts and finds SQL-DMO current.
    RegisterServerFile(kFixtures + L"fix_v32768_1_0_0.dll");
    e2e::RunResult run = RunProgram(kProgram, {}, 60000);
    ASSERT_TRUE(run.finished) << "the program did not end by itself";
    EXPECT_EQ(run.exitCode, 0u);
    for (const auto& t : kTargets) EXPECT_FALSE(Exists(TargetPath(t)));
}


TEST_P(InstallRun, TargetInUseStopsBeforeAnyFileIsWritten) {
    const std::wstring target = SystemFolder() + L"sqldmo.dll";
    ChildProcess holder(kHold, {target, L"--seconds", L"60"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line, 20000));
    ASSERT_EQ(line, "held");

    ChildProcess program(Program(), {});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(TakeMessage(program.Pid(), Title()),
              L"Cannot create file " + target + L"\r\n\r\nPlease close all programs and try again.");
    for (const auto& t : kTargets) EXPECT_EQ(Exists(TargetPath(t)), t.file == std::wstring(L"sqldmo.dll")) << t.file;
    EXPECT_EQ(FileSize(target), 0) << "the held file was changed";
    EXPECT_FALSE(TemporaryFilesLeftIn(SystemFolder()));
    EXPECT_EQ(RegisteredServer(), L"");
    ExpectWindowStaysUntilClosed(program, L"SQL-DMO - installing...", 1);
    holder.Kill();
}

// The Windows 98 variant alone: what the 9x family's replace path meets.
class InstallRunWin9x : public InstallRun {
protected:
    // An older SQL-DMO installed and registered in the system folder.
    static std::wstring InstallOldServer() {
        const std::wstring target = SystemFolder() + L"sqldmo.dll";
        EXPECT_TRUE(CopyFileW((kDoubles + L"1998.10.99.99\\sqldmo.dll").c_str(), target.c_str(), FALSE));
        RegisterServerFile(target);
        return target;
    }
};
INSTANTIATE_TEST_SUITE_P(Families, InstallRunWin9x, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Win9x"); });

// Windows 98 can neither rename nor delete a DLL that another program has
// loaded (Wine renames it, the emulation refuses as Windows 98 does): the run
// stops at the first file, which stays as it was.
TEST_P(InstallRunWin9x, ALoadedOldServerStopsTheRunAndStaysInPlace) {
    const std::wstring target = InstallOldServer();
    ChildProcess holder(kHold, {target, L"--load", L"--seconds", L"60"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line, 20000));
    ASSERT_EQ(line, "held");

    ChildProcess program(Program(), {});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(TakeMessage(program.Pid(), Title()),
              L"Cannot create file " + target + L"\r\n\r\nPlease close all programs and try again.");
    EXPECT_EQ(FileVersion(target), L"1998.10.99.99");
    EXPECT_FALSE(TemporaryFilesLeftIn(SystemFolder()));
    ExpectWindowStaysUntilClosed(program, L"SQL-DMO - installing...", 1);
    holder.Kill();
}

// The old file set aside, the new one in its place, and then the old one
// cannot be deleted (a seam of the emulation fails that delete): the old file
// comes back and the run reports the failure, as the NT family's path does.
TEST_P(InstallRunWin9x, AnOldFileThatCannotBeDeletedAfterTheMoveIsPutBack) {
    const std::wstring target = InstallOldServer();
    SetEnvironmentVariableW(L"MARROWIND_TEST_WIN98_FAIL_DELETE_AFTER_MOVE", L"1");
    ChildProcess program(Program(), {});
    SetEnvironmentVariableW(L"MARROWIND_TEST_WIN98_FAIL_DELETE_AFTER_MOVE", nullptr);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(TakeMessage(program.Pid(), Title()),
              L"Cannot create file " + target + L"\r\n\r\nPlease close all programs and try again.");
    EXPECT_EQ(FileVersion(target), L"1998.10.99.99");
    EXPECT_FALSE(TemporaryFilesLeftIn(SystemFolder()));
    EXPECT_EQ(RegisteredServer(), target);
    ExpectWindowStaysUntilClosed(program, L"SQL-DMO - installing...", 1);
}

TEST_P(InstallRun, ResourceFolderThatCannotBeCreatedNamesTheLanguageFile) {
    // A file where the language folder's parent should be.
    const std::wstring blocker = SystemFolder() + L"Resources";
    HANDLE h = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    ChildProcess program(Program(), {});
    EXPECT_EQ(TakeMessage(program.Pid(), Title()), L"Cannot create file " + SystemFolder() +
                                                            L"Resources\\1033\\sqldmo.rll\r\n\r\nPlease close all programs and try again.");
    EXPECT_TRUE(Exists(SystemFolder() + L"sqldmo.dll"));
    EXPECT_EQ(FileSize(SystemFolder() + L"sqldmo.dll"), FileSize(kPayload + L"sqldmo.dll"));
    EXPECT_FALSE(Exists(SystemFolder() + L"sqlsvc.dll"));
    EXPECT_EQ(RegisteredServer(), L"");
    ExpectWindowStaysUntilClosed(program, L"SQL-DMO - installing...", 1);
}

// Whether a new file can be made in Folder.
bool TakesNewFiles(const std::wstring& folder) {
    HANDLE file = CreateFileW((folder + L"\\probe.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Runs chattr on a folder of the prefix (Wine starts a Unix program given by
// its Unix path, but does not learn when it ends) and waits until the folder
// takes new files as asked; false when it does not within ten seconds.
bool SetImmutable(const std::wstring& folder, const std::wstring& unixFolder, bool immutable) {
    const wchar_t kChattr[] = L"Z:\\usr\\bin\\chattr";
    std::wstring commandLine = std::wstring(L"chattr ") + (immutable ? L"+i \"" : L"-i \"") + unixFolder + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(kChattr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 100; ++i) {
        if (TakesNewFiles(folder) != immutable) return true;
        Sleep(100);
    }
    return false;
}

// The Unix path of a file of the prefix (Wine's own kernel32 export).
std::wstring UnixPath(const std::wstring& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(path.c_str()) : nullptr;
    if (!name) return L"";
    std::wstring result(name, name + strlen(name));
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Windows refuses GetTempFileName in a folder that takes no new file; Wine
// gives a name all the same, and that name must not be what the user reads.
// An immutable folder (chattr +i, which even root cannot write into) is such
// a folder.
TEST_P(InstallRun, AFolderThatTakesNoNewFileIsReportedWithTheFileBeingInstalled) {
    const std::wstring folder = SystemFolder() + L"Resources\\1033";
    CreateDirectoryW((SystemFolder() + L"Resources").c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring unixFolder = UnixPath(folder);
    if (!SetImmutable(folder, unixFolder, true)) GTEST_SKIP() << "this machine does not let us make a folder immutable";
    struct Writable {
        const std::wstring& folder;
        const std::wstring& unixFolder;
        ~Writable() { EXPECT_TRUE(SetImmutable(folder, unixFolder, false)) << "the folder stays immutable"; }
    } writable{folder, unixFolder};

    ChildProcess program(Program(), {});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(TakeMessage(program.Pid(), Title()),
              L"Cannot create file " + folder + L"\\sqldmo.rll\r\n\r\nPlease close all programs and try again.");
    EXPECT_TRUE(Exists(SystemFolder() + L"sqldmo.dll"));
    EXPECT_FALSE(TemporaryFilesLeftIn(SystemFolder()));
    ExpectWindowStaysUntilClosed(program, L"SQL-DMO - installing...", 1);
}

TEST_F(InstallRunBase, FailingRegistrationIsReportedWithThePath) {
    ChildProcess program(kRegFailProgram, {});
    std::wstring message = TakeMessage(program.Pid(), L"Marrowind_regfail");
    const std::wstring tail = L"\r\n\r\nError occurred while registering " + SystemFolder() + L"sqldmo.dll.";
    ASSERT_GE(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << std::string(message.begin(), message.end());
    EXPECT_GT(message.size(), tail.size()) << "the system's text for the failure code comes first";
    for (const auto& t : kTargets) EXPECT_TRUE(Exists(TargetPath(t))) << t.file;
    ExpectWindowStaysUntilClosed(program, L"SQL-DMO - registering...", 2);
}

// The system's text for an error code, as the program's error message
// carries it (FormatMessage without inserts, the closing line break cut).
std::wstring SystemText(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", n);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return text;
}

// The message box adds a full stop to a message that ends otherwise.
std::wstring WithFullStop(std::wstring text) {
    if (!text.empty() && text.back() > L'.') text += L'.';
    return text;
}

TEST_F(InstallRunBase, EachOfTheInstallersOwnMessagesOnTheRealProgram) {
    const std::wstring registering = L"SQL-DMO - registering...", installing = L"SQL-DMO - installing...";
    const struct {
        const wchar_t* program;   // a variant that embeds a double, or lacks a file
        std::wstring message;
        const std::wstring& caption;   // how far the run got
    } cases[] = {
        // A sqldmo.dll that is no program: the system's error for loading it.
        {L"Marrowind_noload", WithFullStop(L"System Error.  Code: 193.\r\n" + SystemText(ERROR_BAD_EXE_FORMAT)), registering},
        // A library without DllRegisterServer.
        {L"Marrowind_noregister", WithFullStop(L"System Error.  Code: 127.\r\n" + SystemText(ERROR_PROC_NOT_FOUND)), registering},
        // An HRESULT that the system has no text for.
        {L"Marrowind_oleerror", L"OLE error A0041234\r\n\r\nError occurred while registering " + SystemFolder() + L"sqldmo.dll.",
         registering},
        // An embedded file missing from the program.
        {L"Marrowind_nosqlwid", L"Resource sqlwiddll not found\r\n\r\nPlease close all programs and try again.", installing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program, c.program + wcslen(c.program)));
        CleanUp();
        ChildProcess program(kSetupDir + c.program + L".exe", {});
        ASSERT_TRUE(program.Started());
        EXPECT_EQ(TakeMessage(program.Pid(), c.program), c.message);
        EXPECT_EQ(RegisteredServer(), L"");
        ExpectWindowStaysUntilClosed(program, c.caption, &c.caption == &installing ? 1 : 2);
    }
    EXPECT_TRUE(Exists(SystemFolder() + L"sqlwoa.dll"));   // written before the missing one
    EXPECT_FALSE(Exists(SystemFolder() + L"sqlwid.dll"));
}

// A server that faults while it registers: the fault is shown in the error
// dialog like any failure of the call, and the program goes on until closed.
TEST_F(InstallRunBase, AServerThatFaultsWhileRegisteringIsShownAndTheProgramGoesOn) {
    CleanUp();
    ChildProcess program(kSetupDir + L"Marrowind_regfault.exe", {});
    ASSERT_TRUE(program.Started());
    const std::wstring message = TakeMessage(program.Pid(), L"Marrowind_regfault");
    const std::wstring pattern = L"Access violation at address [0-9A-F]{" + std::to_wstring(sizeof(void*) * 2) +
                                 L"}\\. Write of address 0{" + std::to_wstring(sizeof(void*) * 2) + L"}";
    EXPECT_TRUE(std::regex_match(message.substr(0, message.find(L"\r\n")), std::wregex(pattern)))
        << std::string(message.begin(), message.end());
    const std::wstring tail = L"\r\n\r\nError occurred while registering " + SystemFolder() + L"sqldmo.dll.";
    ASSERT_GE(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    ExpectWindowStaysUntilClosed(program, L"SQL-DMO - registering...", 2);
}

} // namespace
