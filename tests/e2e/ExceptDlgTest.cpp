// The exception dialog as a person meets it: on the real program when a
// target file is in use, and on our raiser program for each kind of error.
// Everything is read and pressed from outside through the UI probe.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

using e2e::ChildProcess;
using e2e::RunProgram;
using e2e::SystemFolder;

const std::wstring kProgram = e2e::OwnFolder() + L"" MARROWIND_EXE_REL;
const std::wstring kRaiser = e2e::OwnFolder() + L"" RAISER_EXE_REL;
const std::wstring kProbe = e2e::OwnFolder() + L"" UIPROBE_REL;
const std::wstring kHold = e2e::OwnFolder() + L"" HOLDFILE_REL;
const std::wstring kMapiRecorder = e2e::OwnFolder() + L"" MAPI_RECORDER_REL;

// The dialog's controls are numbered by their place in its form.
constexpr int kOkBtn = 100, kDetailsBtn = 101, kClipboardBtn = 102, kEmailBtn = 103, kTextLabel = 104, kDetailsMemo = 106;

std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

std::string Narrow(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// One dialog window of a process, driven through the probe.
class Dialog {
public:
    Dialog(DWORD pid, const std::wstring& caption) {
        e2e::RunResult w = RunProgram(kProbe, {L"wait", L"--caption", caption, L"--pid", std::to_wstring(pid), L"--visible",
                                               L"--timeout", L"30000"});
        if (w.exitCode == 0) hwnd_ = e2e::UnescapeProbeText(e2e::Lines(w.output).at(0));
    }
    bool Found() const { return !hwnd_.empty(); }
    HWND Handle() const { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(hwnd_, nullptr, 16))); }
    std::wstring Text(int id) const {
        e2e::RunResult r = RunProgram(kProbe, {L"text", L"--hwnd", hwnd_, L"--id", std::to_wstring(id)});
        return r.exitCode == 0 ? e2e::UnescapeProbeText(e2e::Lines(r.output).at(0)) : L"<no control " + std::to_wstring(id) + L">";
    }
    void Press(int id) const {
        EXPECT_EQ(RunProgram(kProbe, {L"press", L"--hwnd", hwnd_, L"--id", std::to_wstring(id)}).exitCode, 0u);
    }
    // Waits until the details were built (the memo holds more than the head).
    std::vector<std::wstring> Details() const {
        for (int i = 0; i < 200; ++i) {
            std::vector<std::wstring> lines = SplitLines(Text(kDetailsMemo));
            if (lines.size() > 3) return lines;
            Sleep(50);
        }
        return SplitLines(Text(kDetailsMemo));
    }
    bool Gone() const { return RunProgram(kProbe, {L"gone", L"--hwnd", hwnd_, L"--timeout", L"10000"}).exitCode == 0; }
    RECT Rect() const {
        RECT r{};
        GetWindowRect(Handle(), &r);
        return r;
    }

private:
    std::wstring hwnd_;
};

std::wstring Clipboard() {
    e2e::RunResult r = RunProgram(kProbe, {L"clipboard"});
    return r.exitCode == 0 ? e2e::UnescapeProbeText(e2e::Lines(r.output).at(0)) : L"<empty>";
}

// The standard message box of a process: its text, then OK.
std::wstring TakeMessageBox(DWORD pid, const std::wstring& title) { return e2e::TakeMessageBox(kProbe, pid, title, 20000); }

bool IsHex(const std::wstring& s) { return !s.empty() && s.find_first_not_of(L"0123456789ABCDEF") == std::wstring::npos; }

// Positions of the report's blocks, checked in order.
void ExpectReportShape(const std::vector<std::wstring>& lines, const std::wstring& className) {
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], L"Exception class: " + className);
    const std::wstring address = L"Exception address: ";
    ASSERT_EQ(lines[1].substr(0, address.size()), address);
    std::wstring digits = lines[1].substr(address.size());
    EXPECT_EQ(digits.size(), sizeof(void*) * 2) << Narrow(lines[1]);
    EXPECT_TRUE(IsHex(digits)) << Narrow(lines[1]);
    EXPECT_EQ(lines[2].rfind(L"Exception message: ", 0), 0u) << Narrow(lines[2]);
    const std::wstring separator(100, L'-');
    auto find = [&](size_t from, auto pred) {
        for (size_t i = from; i < lines.size(); ++i)
            if (pred(lines[i])) return i;
        return lines.size();
    };
    size_t sep = find(2, [&](const std::wstring& l) { return l == separator; });
    size_t stack = find(sep, [](const std::wstring& l) { return l.rfind(L"Stack list, generated ", 0) == 0; });
    size_t system = find(sep, [](const std::wstring& l) { return l.rfind(L"System   : ", 0) == 0; });
    size_t modules = find(sep, [](const std::wstring& l) { return l == L"List of loaded modules:"; });
    EXPECT_LT(sep, lines.size());
    EXPECT_EQ(stack, sep + 1) << "the stack block follows the head";
    EXPECT_LT(stack, system);
    EXPECT_LT(system, modules);
    EXPECT_LT(modules, lines.size());
}

struct Log {
    std::wstring path;
    Log() {
        wchar_t folder[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"edl", 0, name);
        path = name;
    }
    ~Log() { DeleteFileW(path.c_str()); }
    // The events written: (head line, text).
    std::vector<std::pair<std::string, std::string>> Events() const {
        std::ifstream in(Narrow(path), std::ios::binary);
        std::vector<std::pair<std::string, std::string>> events;
        std::string line, head, text;
        bool inside = false;
        while (std::getline(in, line)) {
            if (!inside && line.rfind("== EVENT ", 0) == 0) {
                head = line;
                text.clear();
                inside = true;
            } else if (inside && line == "== END") {
                if (!text.empty()) text.pop_back();
                events.emplace_back(head, text);
                inside = false;
            } else if (inside) {
                text += line + "\n";
            }
        }
        return events;
    }
};

TEST(ExceptionDialog, TargetInUseShowsTheDialogWithTheReport) {
    const std::wstring target = SystemFolder() + L"sqldmo.dll";
    DeleteFileW(target.c_str());
    ChildProcess holder(kHold, {target, L"--seconds", L"90"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line, 20000));
    ASSERT_EQ(line, "held");

    ChildProcess program(kProgram, {});
    Dialog dialog(program.Pid(), L"Marrowind  (Application Error)");
    ASSERT_TRUE(dialog.Found()) << "no exception dialog";
    EXPECT_EQ(dialog.Text(kTextLabel), L"Cannot create file " + target + L"\r\n\r\nPlease close all programs and try again.");
    EXPECT_EQ(dialog.Text(kOkBtn), L"OK");
    EXPECT_EQ(dialog.Text(kDetailsBtn), L"&Details >>");
    RECT collapsed = dialog.Rect();

    dialog.Press(kDetailsBtn);
    std::vector<std::wstring> lines = dialog.Details();
    EXPECT_EQ(dialog.Text(kDetailsBtn), L"<< &Details");
    EXPECT_GT(dialog.Rect().bottom - dialog.Rect().top, collapsed.bottom - collapsed.top + 100);
    ExpectReportShape(lines, L"Exception");
    EXPECT_EQ(lines[2], L"Exception message: Cannot create file " + target);
    // The report ends with the system report of the prerequisite table
    // (compared by its labels: figures and times differ between the runs,
    // and its first line names the program).
    e2e::RunResult system = RunProgram(kRaiser, {L"--system-report"}, 60000);
    std::vector<std::string> expected = e2e::Lines(system.output);
    ASSERT_GT(expected.size(), 1u);
    ASSERT_GE(lines.size(), expected.size());
    auto label = [](std::string s) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        return s.substr(0, s.find_first_of("=:\t("));
    };
    EXPECT_EQ(Narrow(lines[lines.size() - expected.size()]).rfind("Marrowind: ", 0), 0u);
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_EQ(label(Narrow(lines[lines.size() - expected.size() + i])), label(expected[i]));
    EXPECT_EQ(lines[lines.size() - expected.size() - 1], std::wstring(100, L'-')) << "after the last block";

    dialog.Press(kClipboardBtn);
    Sleep(300);
    EXPECT_EQ(Clipboard(), dialog.Text(kDetailsMemo));

    dialog.Press(kOkBtn);
    EXPECT_TRUE(dialog.Gone());
    EXPECT_FALSE(program.Wait(500)) << "the program ended with the dialog";
    RunProgram(kProbe, {L"close", L"--caption", L"SQL-DMO - installing...", L"--pid", std::to_wstring(program.Pid())});
    EXPECT_TRUE(program.Wait(20000));
    holder.Kill();
    DeleteFileW(target.c_str());
}

// The recording MAPI32.DLL beside a copy of the real program, preferred to
// Wine's own for programs of that name (others find no DLL beside them and
// keep Wine's), and the record it writes.
class RecordingMapi {
public:
    explicit RecordingMapi(const std::wstring& original = kProgram) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"marrowind-mail\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
        name_ = original.substr(original.find_last_of(L"\\/") + 1);
        program_ = folder_ + name_;
        record_ = folder_ + L"record.txt";
        ok_ = CopyFileW(original.c_str(), program_.c_str(), FALSE) &&
              CopyFileW(kMapiRecorder.c_str(), (folder_ + L"MAPI32.DLL").c_str(), FALSE);
        DeleteFileW(record_.c_str());
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, (AppDefaults() + L"\\DllOverrides").c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            const wchar_t value[] = L"native,builtin";
            RegSetValueExW(key, L"mapi32", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
            RegCloseKey(key);
        }
        SetEnvironmentVariableW(L"MARROWIND_MAPI_RECORD", record_.c_str());
        SetEnvironmentVariableW(L"MARROWIND_MAPI_RESULT", L"0");
    }
    ~RecordingMapi() {
        SetEnvironmentVariableW(L"MARROWIND_MAPI_RECORD", nullptr);
        SetEnvironmentVariableW(L"MARROWIND_MAPI_RESULT", nullptr);
        SetEnvironmentVariableW(L"MARROWIND_MAPI_FAULT", nullptr);
        RegDeleteKeyW(HKEY_CURRENT_USER, (AppDefaults() + L"\\DllOverrides").c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, AppDefaults().c_str());
        DeleteFileW(record_.c_str());
        DeleteFileW((folder_ + L"MAPI32.DLL").c_str());
        DeleteFileW(program_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    bool Ready() const { return ok_; }
    const std::wstring& Program() const { return program_; }
    // The client faults inside MAPISendMail (after recording).
    void Fault() const { SetEnvironmentVariableW(L"MARROWIND_MAPI_FAULT", L"1"); }
    // The record's "name=value" lines once it is written; empty when it never is.
    std::vector<std::string> Record() const {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(std::filesystem::path(record_), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (!text.str().empty()) return e2e::Lines(text.str());
            Sleep(100);
        }
        return {};
    }

private:
    std::wstring AppDefaults() const { return L"Software\\Wine\\AppDefaults\\" + name_; }
    std::wstring folder_, name_, program_, record_;
    bool ok_ = false;
};

std::string ValueOf(const std::vector<std::string>& record, const std::string& name) {
    for (const std::string& line : record)
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return "<no " + name + ">";
}

// Quoted as the recorder writes it.
std::string RecorderQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// Send Email, Ctrl+C and Escape on the real program's dialog: the mail goes
// to the MAPI library with the report attached, Ctrl+C puts the message and
// report on the clipboard, Escape closes the dialog and the program goes on.
TEST(ExceptionDialog, SendEmailCtrlCAndEscapeOnTheRealProgram) {
    RecordingMapi mapi;
    ASSERT_TRUE(mapi.Ready());
    const std::wstring target = SystemFolder() + L"sqldmo.dll";
    DeleteFileW(target.c_str());
    ChildProcess holder(kHold, {target, L"--seconds", L"90"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line, 20000));
    ASSERT_EQ(line, "held");

    ChildProcess program(mapi.Program(), {});
    Dialog dialog(program.Pid(), L"Marrowind  (Application Error)");
    ASSERT_TRUE(dialog.Found()) << "no exception dialog";
    const std::wstring message = dialog.Text(kTextLabel);
    dialog.Press(kDetailsBtn);
    const std::vector<std::wstring> details = dialog.Details();
    ASSERT_GT(details.size(), 3u);

    dialog.Press(kEmailBtn);
    const std::vector<std::string> record = mapi.Record();
    ASSERT_FALSE(record.empty()) << "the recording MAPI32.DLL was not called";
    EXPECT_EQ(ValueOf(record, "flags"), "9");
    EXPECT_EQ(ValueOf(record, "message.lpszSubject"), "\"Marrowind Issue\"");
    EXPECT_EQ(ValueOf(record, "message.nRecipCount"), "1");
    EXPECT_EQ(ValueOf(record, "recip0.lpszAddress"), "\"SMTP:" SUPPORT_EMAIL "\"");
    // The report, and beside it the minidump of the process.
    EXPECT_EQ(ValueOf(record, "message.nFileCount"), "2");
    const std::string attachment = ValueOf(record, "file0.lpszPathName");
    EXPECT_NE(attachment.find("\\\\Error Details.txt\""), std::string::npos) << attachment;
    const std::string dump = ValueOf(record, "file1.lpszPathName");
    EXPECT_EQ(dump, attachment.substr(0, attachment.rfind("\\\\") + 2) + "Error Details.dmp\"") << dump;
    EXPECT_EQ(ValueOf(record, "file1.content").rfind("\"MDMP", 0), 0u);
    EXPECT_EQ(ValueOf(record, "file1.nPosition"), "4294967295");
    // The attachment holds the report, the lines of the details.
    const std::string attached = ValueOf(record, "file0.content");
    for (const std::wstring& detail : {details[0], details[2], details[details.size() / 2]}) {
        std::string quoted = RecorderQuoted(Narrow(detail));
        EXPECT_NE(attached.find(quoted.substr(1, quoted.size() - 2)), std::string::npos) << Narrow(detail);
    }
    // The body: 22 lines, the error's message among them.
    const std::string body = ValueOf(record, "message.lpszNoteText");
    size_t breaks = 0;
    for (size_t at = body.find("\\r\\n"); at != std::string::npos; at = body.find("\\r\\n", at + 4)) ++breaks;
    EXPECT_GE(breaks, 21u) << body;
    EXPECT_NE(body.find("Cannot create file "), std::string::npos) << body;

    EXPECT_EQ(RunProgram(kProbe, {L"keys", L"--caption", L"Marrowind  (Application Error)", L"--pid",
                                  std::to_wstring(program.Pid()), L"--keys", L"ctrl+c"})
                  .exitCode,
              0u);
    Sleep(300);
    const std::wstring clip = Clipboard();
    EXPECT_EQ(clip.rfind(message + L"\r\n\r\n", 0), 0u) << Narrow(clip.substr(0, 200));
    EXPECT_NE(clip.find(details[2]), std::wstring::npos);

    EXPECT_EQ(RunProgram(kProbe, {L"keys", L"--caption", L"Marrowind  (Application Error)", L"--pid",
                                  std::to_wstring(program.Pid()), L"--keys", L"esc"})
                  .exitCode,
              0u);
    EXPECT_TRUE(dialog.Gone());
    EXPECT_FALSE(program.Wait(500)) << "the program ended with the dialog";
    RunProgram(kProbe, {L"close", L"--caption", L"SQL-DMO - installing...", L"--pid", std::to_wstring(program.Pid())});
    EXPECT_TRUE(program.Wait(20000));
    holder.Kill();
    DeleteFileW(target.c_str());
}

// The raiser program and the dialog for each kind of error.
class Raiser : public ::testing::Test {
protected:
    std::unique_ptr<ChildProcess> Start(const wchar_t* command) {
        auto p = std::make_unique<ChildProcess>(kRaiser, std::vector<std::wstring>{command, L"--log", log.path});
        EXPECT_TRUE(p->Started());
        return p;
    }
    static void Finish(ChildProcess& p, const Dialog& dialog) {
        dialog.Press(kOkBtn);
        EXPECT_TRUE(dialog.Gone());
        RunProgram(kProbe, {L"close", L"--caption", L"Raiser", L"--pid", std::to_wstring(p.Pid())});
        EXPECT_TRUE(p.Wait(20000));
    }
    Log log;
};

TEST_F(Raiser, CaptionAndMessageFollowTheKindOfError) {
    const struct {
        const wchar_t* command;
        const wchar_t* caption;
        const wchar_t* message;
        const wchar_t* messageLine;   // line 3 of the details
        const wchar_t* codeLine;      // line 4, or null
    } cases[] = {
        // A user's error: the bare title, and the full stop added once.
        {L"general", L"raiser", L"The disk is full. Free some space and try again.",
         L"Exception message: The disk is full. Free some space and try again", nullptr},
        // A COM error: the message and its code.
        {L"ole", L"raiser  (Application Error)", L"Unspecified error.", L"Exception message: Unspecified error",
         L"OLE Exception Code: 0x80004005 (-2147467259)"},
        // Bare line feeds show as CR LF.
        {L"lf", L"raiser  (Application Error)", L"First line\r\nSecond line\r\nThird line.", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.command));
        auto p = Start(c.command);
        Dialog dialog(p->Pid(), c.caption);
        ASSERT_TRUE(dialog.Found());
        EXPECT_EQ(dialog.Text(kTextLabel), c.message);
        std::vector<std::wstring> lines = dialog.Details();
        if (c.messageLine) {
            ASSERT_GT(lines.size(), 3u);
            EXPECT_EQ(lines[2], c.messageLine);
            if (c.codeLine) {
                EXPECT_EQ(lines[3], c.codeLine);
            }
        }
        Finish(*p, dialog);
    }
}

TEST_F(Raiser, LongMessageGrowsTheDialogWithinTheScreen) {
    auto p = Start(L"long");
    Dialog dialog(p->Pid(), L"raiser  (Application Error)");
    ASSERT_TRUE(dialog.Found());
    RECT r = dialog.Rect();
    EXPECT_GT(r.bottom - r.top, 200) << "the message area did not grow";
    EXPECT_LE(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GE(r.top, 0);
    // The whole message is there, behind a scroll bar.
    EXPECT_EQ(SplitLines(dialog.Text(kTextLabel)).size(), 201u);
    Finish(*p, dialog);
}

TEST_F(Raiser, ErrorsWhileTheDialogIsOpenAreLoggedAndShownPlainly) {
    for (int secondary : {1, 2}) {
        SCOPED_TRACE(secondary);
        Log fresh;
        log.path.swap(fresh.path);
        auto p = Start(secondary == 1 ? L"nested" : L"nested2");
        Dialog dialog(p->Pid(), L"raiser  (Application Error)");
        ASSERT_TRUE(dialog.Found());
        for (int i = 0; i < secondary; ++i)
            EXPECT_EQ(TakeMessageBox(p->Pid(), L"raiser"), L"A second error while the dialog is open.");
        // Still one dialog, still usable.
        EXPECT_EQ(RunProgram(kProbe, {L"wait", L"--caption", L"raiser  (Application Error)", L"--pid",
                                      std::to_wstring(p->Pid()), L"--timeout", L"1000"}).exitCode, 0u);
        Finish(*p, dialog);
        auto events = log.Events();
        ASSERT_EQ(events.size(), static_cast<size_t>(1 + secondary));
        EXPECT_EQ(events[0].first, "== EVENT raiser 1");
        EXPECT_EQ(events[0].second.rfind("Exception class: Exception", 0), 0u);
        for (int i = 1; i <= secondary; ++i) {
            EXPECT_EQ(events[i].first, "== EVENT raiser 1");
            EXPECT_EQ(events[i].second.rfind("<----Secondary Exception Stack Trace---->\r\nEInvalidOperation\r\n"
                                             "A second error while the dialog is open\r\n", 0), 0u) << events[i].second;
        }
        log.path.swap(fresh.path);
    }
}

// A mail client that faults inside MAPISendMail: the fault's message in the
// standard message box, the dialog stays open, and the log holds the
// dialog's report once, then the fault's trace.
TEST_F(Raiser, AFaultInTheMailClientIsShownAndLoggedAndTheDialogStays) {
    RecordingMapi mapi(kRaiser);
    ASSERT_TRUE(mapi.Ready());
    mapi.Fault();
    ChildProcess p(mapi.Program(), {L"plain", L"--log", log.path});
    Dialog dialog(p.Pid(), L"raiser  (Application Error)");
    ASSERT_TRUE(dialog.Found());
    ASSERT_GT(dialog.Details().size(), 3u);
    dialog.Press(kDetailsBtn);
    dialog.Press(kEmailBtn);
    const std::wstring shown = TakeMessageBox(p.Pid(), L"raiser");
    EXPECT_EQ(shown.rfind(L"Access violation at address ", 0), 0u) << Narrow(shown);
    EXPECT_NE(shown.find(L". Write of address 00000000"), std::wstring::npos) << Narrow(shown);
    EXPECT_FALSE(mapi.Record().empty()) << "the recording MAPI32.DLL was not called";
    EXPECT_EQ(RunProgram(kProbe, {L"wait", L"--caption", L"raiser  (Application Error)", L"--pid",
                                  std::to_wstring(p.Pid()), L"--timeout", L"1000"}).exitCode, 0u)
        << "the dialog went with the fault";
    Finish(p, dialog);
    const auto events = log.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].second.rfind("Exception class: EFCreateError\r\n", 0), 0u) << events[0].second;
    size_t reports = 0;
    for (size_t at = events[0].second.find("Exception message: "); at != std::string::npos;
         at = events[0].second.find("Exception message: ", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(events[1].second.rfind("<----Secondary Exception Stack Trace---->\r\nEAccessViolation\r\nAccess violation at ", 0), 0u)
        << events[1].second;
}

// A minidump that cannot be written (the temporary folder is blocked while
// the details are built): the mail goes with the report alone, and the user
// sees no message about it.
TEST_F(Raiser, WithoutADumpTheMailCarriesTheReportAlone) {
    RecordingMapi mapi(kRaiser);
    ASSERT_TRUE(mapi.Ready());
    ChildProcess p(mapi.Program(), {L"nodump", L"--log", log.path});
    Dialog dialog(p.Pid(), L"raiser  (Application Error)");
    ASSERT_TRUE(dialog.Found());
    ASSERT_GT(dialog.Details().size(), 3u);
    Sleep(700);   // the raiser frees the temporary folder again on its next tick
    dialog.Press(kDetailsBtn);
    dialog.Press(kEmailBtn);
    const std::vector<std::string> record = mapi.Record();
    ASSERT_FALSE(record.empty()) << "the recording MAPI32.DLL was not called";
    EXPECT_EQ(ValueOf(record, "message.nFileCount"), "1");
    EXPECT_NE(ValueOf(record, "file0.lpszPathName").find("\\\\Error Details.txt\""), std::string::npos);
    EXPECT_EQ(e2e::TakeMessageBox(kProbe, p.Pid(), L"raiser", 1500), L"<no message box>");
    Finish(p, dialog);
    EXPECT_EQ(log.Events().size(), 0u);
}

// The build right after showing fails: logged once with the report as far
// as it got, and shown plainly. Details then shows that report; nothing is
// built a second time, in the memo or in the log.
TEST_F(Raiser, AFailingDetailsBuildIsReportedOnceAndNotRepeated) {
    auto p = Start(L"buildfail");
    Dialog dialog(p->Pid(), L"raiser  (Application Error)");
    ASSERT_TRUE(dialog.Found());
    EXPECT_EQ(TakeMessageBox(p->Pid(), L"raiser"), L"List index out of bounds (7)");   // no stop after ")"
    dialog.Press(kDetailsBtn);
    for (int i = 0; i < 100 && dialog.Text(kDetailsBtn) != L"<< &Details"; ++i) Sleep(50);
    EXPECT_EQ(dialog.Text(kDetailsBtn), L"<< &Details");
    dialog.Press(kDetailsBtn);
    dialog.Press(kDetailsBtn);
    for (int i = 0; i < 100 && dialog.Text(kDetailsBtn) != L"<< &Details"; ++i) Sleep(50);
    auto count = [](const std::wstring& text, const std::wstring& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::wstring memo = dialog.Text(kDetailsMemo);
    EXPECT_EQ(count(memo, L"Exception message: "), 1u);
    EXPECT_EQ(count(memo, L"List of loaded modules:"), 1u);
    Finish(*p, dialog);
    const auto events = log.Events();
    ASSERT_EQ(events.size(), 2u);
    const std::wstring report(events[0].second.begin(), events[0].second.end());
    EXPECT_EQ(count(report, L"Exception message: "), 1u);
    EXPECT_EQ(count(report, L"List of loaded modules:"), 1u);
    EXPECT_EQ(events[1].second.rfind("<----Secondary Exception Stack Trace---->\r\nEListError\r\n", 0), 0u)
        << events[1].second;
}

} // namespace
