// The real program run unattended under Wine, as a deployment tool runs it:
// /quiet never shows a window (the UI probe watches the process from its
// first instruction on), always ends by itself with the exit code of the
// outcome, and leaves its record in the /log file and its error reports in
// the error log. On the 9x family the variant runs as Windows 98 under the
// 9x emulation, where the command line is split by our own rules.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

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
const std::wstring kProbe = e2e::OwnFolder() + L"" UIPROBE_REL;
const std::wstring kHold = e2e::OwnFolder() + L"" HOLDFILE_REL;
const std::wstring kDoubles = e2e::OwnFolder() + L"" DOUBLES_REL L"\\";

const wchar_t* const kTargets[] = {L"sqldmo.dll", L"Resources\\1033\\sqldmo.rll", L"sqlsvc.dll", L"Resources\\1033\\sqlsvc.rll",
                                   L"sqlwoa.dll", L"sqlwid.dll", L"sqlresld.dll", L"w95scm.dll"};
const wchar_t kCurrentClsid[] = L"{5E1D2B80-4C0A-4F57-8E54-3A1C0B9D7E11}";

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH];
    GetTempPathW(MAX_PATH, buffer);
    std::wstring s(buffer);
    if (s.back() != L'\\') s += L'\\';
    return s;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Utf8(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string ReadBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// A UTF-16LE file (with its mark) as UTF-8.
std::string ReadUtf16(const std::wstring& path) {
    std::string bytes = ReadBytes(path);
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return "<no UTF-16 mark>";
    return Utf8(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
}

std::string ReadDefault(HKEY root, const std::wstring& key) {
    HKEY h;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "";
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
    LONG r = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS && type == REG_SZ ? Utf8(buffer) : "";
}

void SetDefault(const std::wstring& key, const std::wstring& value) {
    HKEY h;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(h);
}

std::string RegisteredServer() {
    std::wstring clsid;
    for (char c : ReadDefault(HKEY_CLASSES_ROOT, L"SQLDMO.Application.7.0\\CLSID")) clsid += static_cast<wchar_t>(c);
    return clsid.empty() ? "" : ReadDefault(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InprocServer32");
}

// A file's lines without their CR LF.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string line : e2e::Lines(text)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One run of the program, watched by the UI probe from before its first
// instruction until it ends: the windows it showed, its exit code.
struct WatchedRun {
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    std::vector<std::string> windows;   // "handle<TAB>class<TAB>caption" of each visible one
};

WatchedRun RunWatched(const std::wstring& program, const std::vector<std::wstring>& args, DWORD timeoutMs) {
    WatchedRun run;
    ChildProcess child(program, args, true);
    if (!child.Started()) return run;
    ChildProcess watcher(kProbe, {L"watch", L"--pid", std::to_wstring(child.Pid()), L"--timeout", std::to_wstring(timeoutMs + 10000)});
    std::string line;
    if (!watcher.ReadLine(line, 20000) || line != "watching") {
        run.windows.push_back("<the probe did not start watching>");
        return run;
    }
    child.Resume();
    run.finished = child.Wait(timeoutMs);
    if (!run.finished) child.Kill();
    watcher.Wait(20000);
    for (const std::string& w : e2e::Lines(watcher.Output()))
        if (w != "watching") run.windows.push_back(w);
    run.exitCode = run.finished ? child.ExitCode() : STILL_ACTIVE;
    return run;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The runs that go the same way on both families, as the installation tests
// run them: the 9x family with the variant that Wine reports as Windows 98.
class Unattended : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        CleanUp();
        CreateDirectoryW(kWork.c_str(), nullptr);
        stderrStart_ = StderrSize();
        if (!Win9x()) return;
        ASSERT_TRUE(RunAsWindows98(true));
    }
    void TearDown() override {
        if (Win9x()) RunAsWindows98(false);
        CleanUp();
    }

    static void CleanUp() {
        for (const std::wstring progId : {L"SQLDMO.Application.7.0", L"SQLDMO.Application"}) {
            std::string clsid = ReadDefault(HKEY_CLASSES_ROOT, progId + L"\\CLSID");
            if (!clsid.empty()) SHDeleteKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str());
            SHDeleteKeyW(HKEY_CLASSES_ROOT, progId.c_str());
        }
        for (const wchar_t* t : kTargets) DeleteFileW((SystemFolder() + t).c_str());
        RemoveDirectoryW((SystemFolder() + L"Resources\\1033").c_str());
        RemoveDirectoryW((SystemFolder() + L"Resources").c_str());
        SHFILEOPSTRUCTW op{};
        for (const std::wstring& folder : {kWork, ErrorLogFolder(false), ErrorLogFolder(true)}) {
            std::wstring from = folder.substr(0, folder.size() - 1) + L'\0';
            op.wFunc = FO_DELETE;
            op.pFrom = from.c_str();
            op.fFlags = FOF_NO_UI;
            SHFileOperationW(&op);
        }
    }

    static size_t StderrSize() {
        char file[MAX_PATH] = {};
        if (!GetEnvironmentVariableA("MARROWIND_STDERR_FILE", file, sizeof file)) return 0;
        return ReadBytes(std::wstring(file, file + strlen(file))).size();
    }

    bool Win9x() const { return GetParam(); }
    const std::wstring& Program() const { return Win9x() ? kWin9xProgram : kProgram; }

    // The error log of the 9x family: numbered files under the temporary
    // folder, in a folder named after the program.
    static std::wstring ErrorLogFolder(bool win9x) { return TempFolder() + (win9x ? L"Marrowind_win9x\\" : L"Marrowind\\"); }
    // The error log entries of the run: the 9x family's files in order; on
    // the NT family the events, which Wine keeps only as lines of its
    // "eventlog" debug channel on the program's standard error.
    std::string ErrorLog() const {
        if (!Win9x()) return EventLog();
        std::string entries;
        for (int n = 1; n < 100; ++n) {
            wchar_t name[64];
            swprintf(name, 64, L"Marrowind_win9x_Error_%.4d.txt", n);
            std::wstring path = ErrorLogFolder(true) + name;
            if (!Exists(path)) break;
            entries += "<entry " + std::to_string(n) + ">\n" + ReadUtf16(path);
        }
        return entries;
    }
    // Wine deviation: an event is kept only as a line of Wine's "eventlog"
    // debug channel on the program's standard error, which the ctest entry
    // sends to a file too (keep_stderr.sh) and which holds the event's text
    // escaped and cut after some 300 characters. The events since the test
    // began, unescaped, once the file has stopped growing.
    std::string EventLog() const {
        char channels[256] = {}, file[MAX_PATH] = {};
        GetEnvironmentVariableA("WINEDEBUG", channels, sizeof channels);
        GetEnvironmentVariableA("MARROWIND_STDERR_FILE", file, sizeof file);
        if (!Contains(channels, "err+eventlog") || !file[0]) return "<run through the test's ctest entry: it keeps the event log>";
        std::wstring name(file, file + strlen(file));
        std::string text;
        for (int wait = 0; wait < 30; ++wait) {
            std::string now = ReadBytes(name);
            now = now.size() > stderrStart_ ? now.substr(stderrStart_) : std::string();
            if (now == text && Contains(text, "err:eventlog:")) break;
            text = now;
            Sleep(100);
        }
        std::string events;
        for (const std::string& line : e2e::Lines(text)) {
            size_t at = line.find("err:eventlog:ReportEventW L\"");
            if (at == std::string::npos) continue;
            for (size_t i = at + 28; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] != '\\' || i + 1 == line.size()) {
                    events += line[i];
                    continue;
                }
                char c = line[++i];
                events += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
            events += "\n<end of event>\n";
        }
        return events;
    }
    WatchedRun Run(const std::wstring& program, const std::vector<std::wstring>& args, DWORD timeoutMs = 60000) const {
        return RunWatched(program, args, timeoutMs);
    }

    static void RegisterCurrentSqlDmo() {
        SetDefault(L"SQLDMO.Application.7.0\\CLSID", kCurrentClsid);
        SetDefault(std::wstring(L"CLSID\\") + kCurrentClsid + L"\\InprocServer32", kDoubles + L"1998.11.0.0\\sqldmo.dll");
    }

    // A folder with a blank in its name, as a log's folder often has.
    inline static const std::wstring kWork = TempFolder() + L"marrowind unattended\\";
    inline static const std::wstring kLog = kWork + L"run log.txt";
    size_t stderrStart_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Families, Unattended, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Win9x" : "NT"; });

TEST_P(Unattended, AQuietRunInstallsUnseenAndLogsEachStep) {
    WatchedRun run = Run(Program(), {L"/quiet", L"/log:" + kLog});
    ASSERT_TRUE(run.finished) << "the quiet run did not end by itself";
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty()) << "windows seen:\n" << Joined(run.windows);
    EXPECT_EQ(RegisteredServer(), Utf8(SystemFolder() + L"sqldmo.dll"));

    const std::string log = ReadBytes(kLog);
    ASSERT_EQ(log.compare(0, 3, "\xEF\xBB\xBF"), 0) << "a new log starts with the UTF-8 mark";
    std::vector<std::string> lines = LinesOf(log.substr(3));
    ASSERT_GE(lines.size(), 2u) << log;
    const std::string name = Win9x() ? "\\Marrowind_win9x.exe" : "\\Marrowind.exe";
    EXPECT_TRUE(Contains(lines[0], "  Started ") && Contains(lines[0], name + ", version 1.1.6.89, build {")) << lines[0];
    EXPECT_TRUE(Contains(log, "  Command line: ")) << log;
    EXPECT_TRUE(Contains(log, Win9x() ? "(9x family)" : "(NT family)")) << log;
    EXPECT_TRUE(Contains(log, "  SQL-DMO found: not registered\r\n")) << log;
    EXPECT_TRUE(Contains(log, "  SQL-DMO required: 1998.11 or later; it will be installed\r\n")) << log;
    for (const wchar_t* t : kTargets) {
        const std::string version = std::wstring(t) == L"sqlwoa.dll" ? "1999.10.20.1" : std::wstring(t) == L"sqlwid.dll" ? "1999.10.20.0" : "1998.11.13.0";
        EXPECT_TRUE(Contains(log, "  Written " + Utf8(SystemFolder() + t) + ", version " + version + "\r\n")) << Utf8(t) << "\n" << log;
    }
    EXPECT_TRUE(Contains(log, "  Registered " + Utf8(SystemFolder()) + "sqldmo.dll\r\n")) << log;
    EXPECT_TRUE(Contains(lines.back(), "  Exit code: 0")) << log;
    EXPECT_EQ(ErrorLog().find("could not be written"), std::string::npos);

    // Again: SQL-DMO is current now; the same log goes on, without a second mark.
    run = Run(Program(), {L"-Q", L"-LOG", kLog}, 30000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
    const std::string again = ReadBytes(kLog);
    ASSERT_EQ(again.compare(0, log.size(), log), 0) << "the earlier record was changed";
    const std::string added = again.substr(log.size());
    EXPECT_EQ(added.find("\xEF\xBB\xBF"), std::string::npos);
    EXPECT_TRUE(Contains(added, "  SQL-DMO found: 1998.11.13.0, " + Utf8(SystemFolder()) + "sqldmo.dll\r\n")) << added;
    EXPECT_TRUE(Contains(added, "; nothing to install\r\n")) << added;
    EXPECT_FALSE(Contains(added, "Written ")) << added;
    EXPECT_TRUE(Contains(LinesOf(added).back(), "  Exit code: 0")) << added;
}

TEST_P(Unattended, AQuietRunWithTheTargetHeldEndsByItselfWithOneAndReportsIt) {
    const std::wstring target = SystemFolder() + L"sqldmo.dll";
    ChildProcess holder(kHold, {target, L"--seconds", L"60"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line, 20000));
    ASSERT_EQ(line, "held");

    WatchedRun run = Run(Program(), {L"/q", L"/log", kLog}, 30000);
    ASSERT_TRUE(run.finished) << "the quiet run waited for someone";
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(run.windows.empty()) << "windows seen:\n" << Joined(run.windows);
    holder.Kill();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u) << "the held file was changed";
    for (const wchar_t* pattern : {L"mwi*.tmp", L"old*.tmp"}) {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((SystemFolder() + pattern).c_str(), &found);
        EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a temporary file was left in the system folder";
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
    }

    const std::string message = "Cannot create file " + Utf8(target) + "\r\n\r\nPlease close all programs and try again.";
    const std::string log = ReadBytes(kLog);
    EXPECT_TRUE(Contains(log, "  Failed: Cannot create file " + Utf8(target) + "\r\n")) << log;
    // The report as the dialog builds it: the message, then the head and the blocks.
    EXPECT_TRUE(Contains(log, "Error report:\r\n" + message + "\r\n\r\nException class: Exception\r\nException address: ")) << log;
    EXPECT_TRUE(Contains(log, "Exception message: Cannot create file " + Utf8(target))) << log;
    EXPECT_TRUE(Contains(log, "List of loaded modules:")) << log;
    EXPECT_TRUE(Contains(LinesOf(log).back(), "  Exit code: 1")) << log;

    const std::string errorLog = ErrorLog();
    EXPECT_TRUE(Contains(errorLog, "Cannot create file ")) << errorLog;
    EXPECT_TRUE(Contains(errorLog, "Exception class: Exception")) << errorLog;
}

TEST_P(Unattended, ALogThatCannotBeWrittenChangesNothingAndEndsTheErrorLog) {
    const std::wstring missing = kWork + L"no such folder\\run.log";
    WatchedRun run = Run(Program(), {L"/quiet", L"/log", missing});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
    EXPECT_EQ(RegisteredServer(), Utf8(SystemFolder() + L"sqldmo.dll"));
    EXPECT_FALSE(Exists(kWork + L"no such folder"));
    const std::string errorLog = ErrorLog();
    EXPECT_TRUE(Contains(errorLog, "The log file " + Utf8(missing) + " could not be written: ")) << errorLog;
}

// A table of command lines through the real program: the system's split on
// the NT family, ours on the 9x family. Valid quiet lines find SQL-DMO
// current and end at once; the usage shows in a message box unless quiet.
TEST_P(Unattended, CommandLinesAndTheirExitCodes) {
    RegisterCurrentSqlDmo();
    const std::wstring title = Win9x() ? L"Marrowind_win9x" : L"Marrowind";
    const struct {
        std::wstring line;        // the arguments as they stand on the command line
        DWORD exitCode;
        const char* message;      // the start of the message box's text; null: no message box
        const char* logged;       // a line part the log holds; null: no log is named
    } cases[] = {
        {L"/quiet \"/log:" + kLog + L"\"", 0, nullptr, "  Finished: SQL-DMO is current."},        // /log: with blanks, quoted
        {L"/Q /LOG \"" + kLog + L"\"", 0, nullptr, "  Exit code: 0"},
        {L"\"/q\" /lo\"g:" + kLog + L"\"", 0, nullptr, "  Finished: SQL-DMO is current."},        // quotes inside an argument
        {L"/quiet \"/log:" + kLog + L"\" extra words", 87, nullptr, "  Unexpected argument: extra"},  // blanks outside quotes split
        {L"/quiet /bogus /log:\"" + kLog + L"\"", 87, nullptr, "  Unknown switch: /bogus"},
        {L"/q /log", 87, nullptr, nullptr},
        {L"/? /q \"/log:" + kLog + L"\"", 0, nullptr, "  Installs SQL-DMO on this computer"},
        {L"/?", 0, "Installs SQL-DMO on this computer", nullptr},
        {L"-help", 0, "Installs SQL-DMO on this computer", nullptr},
        {L"/bogus", 87, "Unknown switch: /bogus", nullptr},
        {L"/log", 87, "The switch /log needs a file name.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.line));
        DeleteFileW(kLog.c_str());
        std::wstring commandLine = e2e::QuoteArg(Program()) + L" " + c.line;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(Program().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(pi.hThread);
        if (c.message) {
            std::wstring text = e2e::TakeMessageBox(kProbe, pi.dwProcessId, title, 30000);
            EXPECT_EQ(Utf8(text).rfind(c.message, 0), 0u) << Utf8(text);
        }
        const bool ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
        if (!ended) TerminateProcess(pi.hProcess, 0xDEAD);
        DWORD exitCode = 0;
        GetExitCodeProcess(pi.hProcess, &exitCode);
        CloseHandle(pi.hProcess);
        ASSERT_TRUE(ended) << "the program waited (for a message box?)";
        EXPECT_EQ(exitCode, c.exitCode);
        if (c.logged) {
            const std::string log = ReadBytes(kLog);
            EXPECT_TRUE(Contains(log, c.logged)) << log;
            EXPECT_TRUE(Contains(LinesOf(log).back(), "  Exit code: " + std::to_string(c.exitCode))) << log;
        }
    }
}

// A server whose registration fails, and one that faults while it registers:
// both end quietly with 2, the fault too reported and never shown.
TEST_P(Unattended, AFailingRegistrationEndsQuietlyWithTwo) {
    if (Win9x()) GTEST_SKIP() << "the failing doubles are built into the NT program only";
    for (const wchar_t* variant : {L"Marrowind_regfail", L"Marrowind_regfault"}) {
        SCOPED_TRACE(Utf8(variant));
        CleanUp();
        CreateDirectoryW(kWork.c_str(), nullptr);
        stderrStart_ = StderrSize();
        WatchedRun run = Run(kSetupDir + variant + L".exe", {L"/quiet", L"/log:" + kLog});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2u);
        EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
        const std::string log = ReadBytes(kLog);
        EXPECT_TRUE(Contains(log, "  Registering " + Utf8(SystemFolder()) + "sqldmo.dll\r\n")) << log;
        EXPECT_TRUE(Contains(log, "Error occurred while registering " + Utf8(SystemFolder()) + "sqldmo.dll.")) << log;
        EXPECT_FALSE(Contains(log, "  Registered ")) << log;
        EXPECT_TRUE(Contains(LinesOf(log).back(), "  Exit code: 2")) << log;
        const std::string errorLog = ErrorLog();
        EXPECT_TRUE(Contains(errorLog, "Error occurred while registering ")) << errorLog;
    }
}

// With a window, /log only adds the record: the error dialog shows as ever,
// the run waits for the user, and the log holds the report the dialog built.
TEST_P(Unattended, WithAWindowTheDialogStillShowsAndTheLogHoldsItsReport) {
    if (Win9x()) GTEST_SKIP() << "the dialog on the 9x family is the installation tests' business";
    const std::wstring target = SystemFolder() + L"sqldmo.dll";
    ChildProcess holder(kHold, {target, L"--seconds", L"60"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line, 20000));
    ChildProcess program(kProgram, {L"/log", kLog});
    ASSERT_TRUE(program.Started());
    // The same watch that sees nothing of a quiet run sees this one's windows.
    ChildProcess watcher(kProbe, {L"watch", L"--pid", std::to_wstring(program.Pid()), L"--timeout", L"60000"});
    e2e::RunResult w = RunProgram(kProbe, {L"wait", L"--caption", L"Marrowind  (Application Error)", L"--pid",
                                           std::to_wstring(program.Pid()), L"--visible", L"--timeout", L"30000"});
    ASSERT_EQ(w.exitCode, 0u) << "no error dialog";
    EXPECT_FALSE(program.Wait(500)) << "the program ended without its user";
    const std::string log = ReadBytes(kLog);
    EXPECT_TRUE(Contains(log, "  With window and messages\r\n")) << log;
    EXPECT_TRUE(Contains(log, "Error report:\r\nCannot create file " + Utf8(target))) << log;
    RunProgram(kProbe, {L"close", L"--hwnd", e2e::UnescapeProbeText(e2e::Lines(w.output).at(0))});
    RunProgram(kProbe, {L"close", L"--caption", L"SQL-DMO - installing...", L"--pid", std::to_wstring(program.Pid())});
    ASSERT_TRUE(program.Wait(20000));
    EXPECT_EQ(program.ExitCode(), 1u);
    EXPECT_TRUE(Contains(LinesOf(ReadBytes(kLog)).back(), "  Exit code: 1"));
    holder.Kill();
    ASSERT_TRUE(watcher.Wait(20000));
    EXPECT_TRUE(Contains(watcher.Output(), "\tMarrowindForm\tSQL-DMO ")) << watcher.Output();   // the main form
    EXPECT_TRUE(Contains(watcher.Output(), "\tMarrowind  (Application Error)\n")) << watcher.Output();
}

// A resource module that is not usable: with a window the start-up says so in
// a message box; quiet, the message goes to the log and the run goes on.
TEST_P(Unattended, TheStartUpsMessagesGoToTheLogWhenQuiet) {
    if (Win9x()) GTEST_SKIP();
    RegisterCurrentSqlDmo();
    const std::wstring copy = kWork + L"Marrowind.exe";
    ASSERT_TRUE(CopyFileW(kProgram.c_str(), copy.c_str(), FALSE));
    // A library without an id map or an identity.
    ASSERT_TRUE(CopyFileW((kDoubles + L"1998.11.0.0\\sqldmo.dll").c_str(), (kWork + L"Marrowind.XYZ").c_str(), FALSE));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Borland\\Locales", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, copy.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(L"XYZ"), 8);
    WatchedRun run = Run(copy, {L"/quiet", L"/log", kLog}, 30000);
    RegDeleteValueW(key, copy.c_str());
    RegCloseKey(key);
    ASSERT_TRUE(run.finished) << "the quiet run waited for someone";
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
    const std::string log = ReadBytes(kLog);
    EXPECT_TRUE(Contains(log, "  The translation resource was not properly prepared.")) << log;
    EXPECT_TRUE(Contains(LinesOf(log).back(), "  Exit code: 0")) << log;
}

} // namespace
