// The helper programs of the end-to-end tests, run as the tests run them: the
// probe against real windows of other processes, the file holder, the baseline.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"

namespace {

using e2e::ChildProcess;
using e2e::Lines;
using e2e::RunProgram;
using e2e::UnescapeProbeText;

std::wstring Tool(const wchar_t* name) { return e2e::OwnFolder() + name; }

e2e::RunResult Probe(const std::vector<std::wstring>& args) { return RunProgram(Tool(L"uiprobe.exe"), args); }

std::wstring Wide(const std::string& s) { return UnescapeProbeText(s); }

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

TEST(UiProbe, SeesTheBaselineWindowComeAndGo) {
    // The probe polls before the baseline starts: its window lives only 250 ms.
    ChildProcess wait(Tool(L"uiprobe.exe"),
                      {L"wait", L"--class", L"MarrowindBaseline", L"--caption", L"Baseline", L"--timeout", L"20000"});
    ASSERT_TRUE(wait.Started());
    ChildProcess baseline(Tool(L"baseline.exe"), {});
    ASSERT_TRUE(baseline.Started());

    ASSERT_TRUE(wait.Wait(30000));
    EXPECT_EQ(wait.ExitCode(), 0u);
    std::vector<std::string> lines = Lines(wait.Output());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("0x", 0), 0u) << lines[0];

    auto gone = Probe({L"gone", L"--hwnd", Wide(lines[0]), L"--timeout", L"20000"});
    EXPECT_TRUE(gone.finished);
    EXPECT_EQ(gone.exitCode, 0u);
    ASSERT_TRUE(baseline.Wait(20000));
    EXPECT_EQ(baseline.ExitCode(), 0u);
    auto after = Probe({L"wait", L"--class", L"MarrowindBaseline", L"--pid", std::to_wstring(baseline.Pid()),
                        L"--timeout", L"0"});
    EXPECT_EQ(after.exitCode, 1u);
}

TEST(UiProbe, ReadsAMessageBoxAndPressesItsButton) {
    const std::wstring text = L"Cannot create file C:\\windows\\system32\\sqldmo.dll\r\n\r\nPlease close\tall.";
    ChildProcess box(Tool(L"showmessage.exe"), {L"Probe Message", text});
    ASSERT_TRUE(box.Started());

    auto found = Probe({L"wait", L"--caption-prefix", L"Probe Mess", L"--pid", std::to_wstring(box.Pid()),
                        L"--visible"});
    ASSERT_EQ(found.exitCode, 0u);

    auto texts = Probe({L"texts", L"--caption", L"Probe Message"});
    ASSERT_EQ(texts.exitCode, 0u);
    std::vector<std::string> lines = Lines(texts.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "#32770\tProbe Message");
    bool sawText = false, sawOk = false, sawCancel = false;
    for (const std::string& line : lines) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::wstring cls = Wide(line.substr(0, tab));
        std::wstring value = Wide(line.substr(tab + 1));
        sawText |= cls == L"Static" && value == text;
        sawOk |= cls == L"Button" && value == L"OK";
        sawCancel |= cls == L"Button" && value == L"Cancel";
    }
    EXPECT_TRUE(sawText) << texts.output;
    EXPECT_TRUE(sawOk && sawCancel) << texts.output;

    auto pressed = Probe({L"press", L"--caption", L"Probe Message", L"--button", L"&Cancel"});
    EXPECT_EQ(pressed.exitCode, 0u);
    ASSERT_TRUE(box.Wait(20000));
    EXPECT_EQ(box.ExitCode(), static_cast<DWORD>(IDCANCEL));
    EXPECT_EQ(Probe({L"gone", L"--caption", L"Probe Message", L"--timeout", L"5000"}).exitCode, 0u);
}

TEST(UiProbe, ClosesAWindow) {
    ChildProcess box(Tool(L"showmessage.exe"), {L"Probe Close", L"closing"});
    ASSERT_TRUE(box.Started());
    auto found = Probe({L"wait", L"--caption", L"Probe Close", L"--visible"});
    ASSERT_EQ(found.exitCode, 0u);
    EXPECT_EQ(Probe({L"close", L"--hwnd", Wide(Lines(found.output).at(0))}).exitCode, 0u);
    ASSERT_TRUE(box.Wait(20000));
    EXPECT_EQ(box.ExitCode(), static_cast<DWORD>(IDCANCEL)); // a message box answers WM_CLOSE with Cancel
}

TEST(UiProbe, ReportsMissingWindowsButtonsAndBadUsage) {
    const struct {
        std::vector<std::wstring> args;
        DWORD exitCode;
    } rows[] = {
        {{L"wait", L"--caption", L"No such window", L"--timeout", L"100"}, 1},
        {{L"texts", L"--class", L"NoSuchClass", L"--timeout", L"0"}, 1},
        {{L"gone", L"--caption", L"No such window"}, 0},
        {{L"wait"}, 2},                                                   // no window named
        {{L"wait", L"--hwnd", L"0x10", L"--caption", L"x"}, 2},           // handle and name together
        {{L"press", L"--caption", L"x"}, 2},                              // press without --button
        {{L"wait", L"--caption", L"x", L"--button", L"OK"}, 2},           // --button without press
        {{L"wait", L"--caption", L"x", L"--timeout", L"soon"}, 2},
        {{L"text", L"--caption", L"x"}, 2},                               // text without a child
        {{L"press", L"--caption", L"x", L"--button", L"OK", L"--id", L"100"}, 2},   // button and id together
        {{L"wait", L"--caption", L"x", L"--id", L"100"}, 2},              // --id without press or text
        {{L"keys", L"--caption", L"x"}, 2},                               // keys without --keys
        {{L"text", L"--caption", L"No such window", L"--id", L"100", L"--timeout", L"0"}, 1},
        {{L"frobnicate", L"--caption", L"x"}, 2},
    };
    for (const auto& row : rows) {
        auto r = Probe(row.args);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, row.exitCode) << Narrow(e2e::CommandLine(L"uiprobe", row.args));
    }

    ChildProcess box(Tool(L"showmessage.exe"), {L"Probe Buttons", L"x"});
    ASSERT_TRUE(box.Started());
    ASSERT_EQ(Probe({L"wait", L"--caption", L"Probe Buttons"}).exitCode, 0u);
    EXPECT_EQ(Probe({L"press", L"--caption", L"Probe Buttons", L"--button", L"Retry", L"--timeout", L"200"}).exitCode,
              1u);
    EXPECT_EQ(Probe({L"press", L"--caption", L"Probe Buttons", L"--button", L"OK"}).exitCode, 0u);
    ASSERT_TRUE(box.Wait(20000));
    EXPECT_EQ(box.ExitCode(), static_cast<DWORD>(IDOK));
}

std::wstring TempFile(const wchar_t* name) {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

TEST(HoldFile, KeepsOthersFromOpeningTheFileUntilKilled) {
    const std::wstring path = TempFile(L"marrowind-holdfile-test.bin");
    DeleteFileW(path.c_str());
    {
        ChildProcess holder(Tool(L"holdfile.exe"), {path});
        std::string line;
        ASSERT_TRUE(holder.ReadLine(line, 20000));
        EXPECT_EQ(line, "held");
        SetLastError(0xdeadbeef);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        holder.Kill();
    }
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST(HoldFile, LetsGoWhenItsTimeIsUp) {
    const std::wstring path = TempFile(L"marrowind-holdfile-time.bin");
    auto r = RunProgram(Tool(L"holdfile.exe"), {path, L"--seconds", L"0"});
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.output, "held\n");
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_EQ(RunProgram(Tool(L"holdfile.exe"), {TempFile(L"no-such-folder\\x.bin")}).exitCode, 1u);
}

} // namespace
