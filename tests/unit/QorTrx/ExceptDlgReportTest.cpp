// The error report: its head, the message and OLE lines, the blocks and
// their order, the texts made from it, and the error log on both families.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../QorLX/ChildRun.h"
#include "QorLX/QorLXUtils.h"
#include "QorTrx/ExceptDlgReport.h"
#include "QorTrx/ExceptDlgSystem.h"
#include "QorTrx/QorExceptDlg.h"
#include "QorTrx/QorStackUtils.h"
#include "win/Modules.h"
#include "win/WinApi.h"

using rtl::WideString;

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);

std::string U8(const WideString& s) { return rtl::ToUtf8(s); }

std::vector<std::string> Lines(const rtl::TQorStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(U8(list[i]));
    return lines;
}

std::string ReadBytes(const WideString& path) {
    HANDLE file = CreateFileW(win::WStr(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD n;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n) bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}

const std::string kSeparator(100, '-');
const std::string kPointerDigits = "{" + std::to_string(sizeof(void*) * 2) + "}";

// The units the report leans on: temporary files and the stack recording.
class ReportUnits : public ::testing::Test {
protected:
    void SetUp() override {
        QorLXUtils::Initialize();
        QorStackUtils::Initialize();
    }
    void TearDown() override {
        QorExceptDlg::SystemReportProc = nullptr;
        QorStackUtils::Finalize();
        QorLXUtils::Finalize();
    }
};

__attribute__((noinline)) void RaiseFromKnownFunction() { throw rtl::Exception(u"raised for the stack"); }

// --- Head and details -------------------------------------------------------------

TEST_F(ReportUnits, HeadIsClassLineAddressLineAndSeparator) {
    rtl::EQorGeneralError e(u"Boom");
    e.SetExceptAddr(reinterpret_cast<const void*>(uintptr_t(0x00AB12CD)));
    rtl::TQorStringList report;
    ExceptDlg::AddReportHead(report, e, nullptr);
    ASSERT_EQ(report.Count(), 3);
    EXPECT_EQ(U8(report[0]), "Exception class: EQorGeneralError");
    // Full pointer width: 16 digits on the 64-bit build, 8 on the 32-bit one.
    EXPECT_EQ(U8(report[1]), "Exception address: " + std::string(sizeof(void*) * 2 - 8, '0') + "00AB12CD");
    EXPECT_EQ(U8(report[2]), kSeparator);

    WideString thread = u"ID 42";
    rtl::TQorStringList threaded;
    ExceptDlg::AddReportHead(threaded, e, &thread);
    EXPECT_EQ(U8(threaded[1]), "Thread: ID 42");
}

TEST_F(ReportUnits, MessageAndOleCodeLinesGoBelowTheAddressLine) {
    const struct {
        const char* what;
        std::unique_ptr<rtl::Exception> e;
        std::vector<std::string> expected;   // lines 3 and 4
    } cases[] = {
        // A plain exception: the message line, then the head's separator.
        {"plain", std::make_unique<rtl::Exception>(u"Disk full"), {"Exception message: Disk full", kSeparator}},
        // E_FAIL, once as eight hexadecimal digits and once as a signed number.
        {"ole",
         std::make_unique<rtl::EOleSysError>(u"Unspecified error", static_cast<int32_t>(0x80004005)),
         {"Exception message: Unspecified error", "OLE Exception Code: 0x80004005 (-2147467259)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rtl::TQorStringList report;
        ExceptDlg::AddReportHead(report, *c.e, nullptr);
        ExceptDlg::FillReport(report, c.e.get(), {});
        std::vector<std::string> lines = Lines(report);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[2], c.expected[0]);
        EXPECT_EQ(lines[3], c.expected[1]);
    }
}

TEST_F(ReportUnits, DetailsHoldTheBlocksInOrderAndEndWithTheSystemReport) {
    QorExceptDlg::SystemReportProc = [](rtl::TQorStringList& lines) {
        lines.Add(u"System report line one");
        lines.Add(u"System report line two");
    };
    rtl::TQorStringList report;
    try {
        RaiseFromKnownFunction();
    } catch (const rtl::Exception& e) {
        ExceptDlg::AddReportHead(report, e, nullptr);
        ExceptDlg::FillReport(report, &e, {{"TButton", u"OkBtn"}, {"TQorExceptionDialog", u"QorExceptionDialog"}});
    }
    std::vector<std::string> lines = Lines(report);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Exception class: Exception");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Exception address: [0-9A-F]" + kPointerDigits))) << lines[1];
    EXPECT_EQ(lines[2], "Exception message: raised for the stack");
    EXPECT_EQ(lines[3], kSeparator);

    // Stack block: its title, at least the raising frame, a separator.
    size_t i = 4;
    EXPECT_EQ(lines[i].rfind("Stack list, generated ", 0), 0u) << lines[i];
    ++i;
    ASSERT_NE(lines[i], kSeparator);
    for (; i < lines.size() && lines[i] != kSeparator; ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex("\\[[0-9A-F]" + kPointerDigits + "\\] .+"))) << lines[i];
    ++i;

    // System block.
    EXPECT_EQ(lines[i++].rfind("System   : ", 0), 0u);
    EXPECT_EQ(lines[i++].rfind("Processor: ", 0), 0u);
    EXPECT_TRUE(std::regex_match(lines[i++], std::regex("Display  : \\d+x\\d+ pixels, \\d+ bpp")));
    EXPECT_EQ(lines[i++], kSeparator);

    // Module block: this program among the modules, bases ascending.
    EXPECT_EQ(lines[i++], "List of loaded modules:");
    std::vector<uint64_t> bases;
    bool self = false;
    const std::string program = U8(win::ProgramFileName());
    for (; i < lines.size() && lines[i] != kSeparator; ++i) {
        if (lines[i][0] != '[') continue;
        bases.push_back(std::stoull(lines[i].substr(1, sizeof(void*) * 2), nullptr, 16));
        if (lines[i].substr(sizeof(void*) * 2 + 3) == program) self = true;
    }
    EXPECT_TRUE(self);
    EXPECT_TRUE(std::is_sorted(bases.begin(), bases.end()));
    ASSERT_LT(i, lines.size());
    ++i;

    // Control block, then the system report without a separator of its own.
    ASSERT_EQ(lines.size() - i, 6u);
    EXPECT_EQ(lines[i++], "Active Controls hiearchy:");
    EXPECT_EQ(lines[i++], "TButton \"OkBtn\"");
    EXPECT_EQ(lines[i++], "TQorExceptionDialog \"QorExceptionDialog\"");
    EXPECT_EQ(lines[i++], kSeparator);
    EXPECT_EQ(lines[i++], "System report line one");
    EXPECT_EQ(lines[i++], "System report line two");
}

TEST(ReportModules, PrefixIsBlanksAtThePreferredBaseAndThePreferredBaseOtherwise) {
    const std::string blanks(sizeof(void*) * 2 + 3, ' ');
    ExceptDlg::TModuleEntry loadedThere{0x10000000, u"C:\\a\\there.dll", 0x10000000, true, {1, 2, 3, 4}, u"1.2.3.4 beta",
                                        u"The description"};
    ExceptDlg::TModuleEntry relocated{0x20000000, u"C:\\a\\moved.dll", 0x10000000, false};
    rtl::TQorStringList report;
    ExceptDlg::AddModuleLines(report, loadedThere, u"(no version info)");
    ExceptDlg::AddModuleLines(report, relocated, u"(no version info)");
    const std::string zeros(sizeof(void*) * 2 - 8, '0');
    std::vector<std::string> expected = {
        "[" + zeros + "10000000] C:\\a\\there.dll",
        blanks + "1.2.3.4 - 1.2.3.4 beta",
        blanks + "The description",
        "[" + zeros + "20000000] C:\\a\\moved.dll",
        "<" + zeros + "10000000> (no version info)",
    };
    EXPECT_EQ(Lines(report), expected);
}

TEST(ReportSystem, VersionNamesProductTypesAndFrequencyRounding) {
    const struct {
        uint32_t platform, major, minor;
        const char16_t* csd;
        const char* name;
    } versions[] = {
        {1, 4, 0, u"", "Windows 95"},      {1, 4, 0, u" B", "Windows 95 OSR2"}, {1, 4, 10, u"", "Windows 98"},
        {1, 4, 10, u" A", "Windows 98 SE"}, {1, 4, 90, u"", "Windows ME"},      {2, 3, 51, u"", "Windows NT 3.51"},
        {2, 4, 0, u"", "Windows NT 4.0"},  {2, 5, 0, u"", "Windows 2000"},     {2, 5, 1, u"", "Windows XP"},
        {2, 10, 0, u"", ""},
    };
    for (const auto& v : versions)
        EXPECT_EQ(U8(ExceptDlg::WindowsVersionName(v.platform, v.major, v.minor, v.csd)), v.name) << v.name;

    const struct {
        uint32_t major;
        uint8_t type;
        uint16_t suite;
        const char* name;
    } products[] = {
        {4, VER_NT_WORKSTATION, 0, "Workstation"},
        {5, VER_NT_WORKSTATION, VER_SUITE_PERSONAL, "Home Edition"},
        {5, VER_NT_WORKSTATION, 0, "Professional"},
        {5, VER_NT_SERVER, 0, "Server"},
        {5, VER_NT_SERVER, VER_SUITE_ENTERPRISE, "Advanced Server"},
        {5, VER_NT_SERVER, VER_SUITE_DATACENTER, "Datacenter Server"},
    };
    for (const auto& p : products)
        EXPECT_EQ(U8(ExceptDlg::ProductTypeName(2, p.major, 0, p.type, p.suite)), p.name) << p.name;
    EXPECT_EQ(U8(ExceptDlg::ProductTypeName(1, 4, 10, VER_NT_WORKSTATION, 0)), "");

    const struct {
        int measured, shown;
    } clocks[] = {
        {2994, 2990},  // 90 is nearer than 100
        {2996, 3000},  // 100 is nearer: the hundreds go up
        {1399, 1400}, {733, 733}, {665, 666}, {727, 733}, {1027, 1033}, {1040, 1033},
        {1010, 1020}, {1055, 1060}, {1085, 1090},  // ties go upward
    };
    for (const auto& c : clocks) EXPECT_EQ(ExceptDlg::RoundFrequency(c.measured), c.shown) << c.measured;
}

// --- Texts, attachment, viewing -------------------------------------------------------

TEST_F(ReportUnits, ReportTextIsMessageBlankLineAndReport) {
    rtl::TQorStringList report;
    report.Add(u"one");
    report.Add(u"two");
    EXPECT_EQ(U8(ExceptDlg::ReportText(u"Message.", report)), "Message.\r\n\r\none\r\ntwo\r\n");
    EXPECT_EQ(U8(ExceptDlg::ReportText(u"Message.\r\n", report)), "Message.\r\n\r\none\r\ntwo\r\n");
}

TEST_F(ReportUnits, AttachmentAndViewerFilesHoldTheReportAsAnsiText) {
    rtl::TQorStringList report;
    report.Add(u"Exception class: Exception");
    report.Add(u"caf\u00E9");
    const std::string expected = rtl::WideToAnsi(u"Exception class: Exception\r\ncaf\u00E9\r\n");

    WideString attachment = ExceptDlg::SaveReportAttachment(report);
    EXPECT_TRUE(rtl::EndsWith(attachment, u"\\Error Details.txt")) << U8(attachment);
    EXPECT_EQ(ReadBytes(attachment), expected);
    EXPECT_EQ(QorLXUtils::GarbageCollectedFolderList->Count(), 1);

    WideString opened;
    int shown = -1;
    ExceptDlg::SetShellOpenProc([&](const WideString& file, int show) {
        opened = file;
        shown = show;
    });
    ExceptDlg::ViewReport(report);
    ExceptDlg::SetShellOpenProc(nullptr);
    EXPECT_TRUE(rtl::EndsWith(opened, u".txt")) << U8(opened);
    EXPECT_EQ(shown, SW_SHOW);
    EXPECT_EQ(ReadBytes(opened), expected);
}

// --- The error log --------------------------------------------------------------------

struct LoggedEvent {
    std::string source;
    uint16_t type;
    std::string text;
};

class RecordingLog : public ReportUnits {
protected:
    void SetUp() override {
        ReportUnits::SetUp();
        ExceptDlg::SetEventWriter([this](const WideString& source, uint16_t type, const WideString& text) {
            events.push_back({U8(source), type, U8(text)});
        });
    }
    void TearDown() override {
        ExceptDlg::SetEventWriter(nullptr);
        ReportUnits::TearDown();
    }
    std::vector<LoggedEvent> events;
};

TEST_F(RecordingLog, OnNtTheProgramsEventSourceGetsOneErrorEvent) {
    if (win::IsWin9x()) GTEST_SKIP();
    ExceptDlg::WriteErrorLog(u"Report text");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].source, U8(QorLXUtils::FileNameWithoutExt(win::ProgramFileName())));
    EXPECT_EQ(events[0].type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(events[0].text, "Report text");
}

TEST_F(RecordingLog, SecondaryExceptionsLogTheReportOnceAndOneTraceEach) {
    if (win::IsWin9x()) GTEST_SKIP();
    bool primaryLogged = false;
    int reportsBuilt = 0;
    auto report = [&] {
        ++reportsBuilt;
        return WideString(u"The primary report");
    };
    for (const char16_t* message : {u"First secondary", u"Second secondary"}) {
        try {
            RaiseFromKnownFunction();
        } catch (rtl::Exception& e) {
            e.SetMessage(message);
            ExceptDlg::LogSecondaryException(e, primaryLogged, report);
        }
    }
    EXPECT_TRUE(primaryLogged);
    EXPECT_EQ(reportsBuilt, 1);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, "The primary report");
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const std::string head = "<----Secondary Exception Stack Trace---->\r\nException\r\n" +
                                 std::string(k == 1 ? "First" : "Second") + " secondary\r\n\r\n";
        EXPECT_EQ(events[k].text.rfind(head, 0), 0u) << events[k].text;
        // Frames follow; those with symbols name no module and no offsets.
        std::string frames = events[k].text.substr(head.size());
        EXPECT_FALSE(frames.empty());
        EXPECT_EQ(frames.find('{'), std::string::npos) << frames;
    }
}

TEST_F(RecordingLog, AFailingLogNeverRaisesAndTheTraceIsStillWritten) {
    if (win::IsWin9x()) GTEST_SKIP();
    bool primaryLogged = false;
    rtl::Exception e(u"secondary");
    ExceptDlg::LogSecondaryException(e, primaryLogged, []() -> WideString { throw rtl::Exception(u"report failed"); });
    EXPECT_FALSE(primaryLogged);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text.rfind("<----Secondary Exception Stack Trace---->", 0), 0u);

    ExceptDlg::SetEventWriter([](const WideString&, uint16_t, const WideString&) { throw rtl::Exception(u"log full"); });
    EXPECT_NO_THROW(ExceptDlg::LogSecondaryException(e, primaryLogged, [] { return WideString(u"report"); }));
}

TEST(EventLog, TheSystemsEventLogCallsSucceed) {
    if (win::IsWin9x()) GTEST_SKIP();
    // Wine deviation: Wine keeps nothing of the event but a line on its
    // "eventlog" debug channel; the calls themselves must succeed.
    EXPECT_NO_THROW(ExceptDlg::ReportEventToLog(u"MarrowindTest", EVENTLOG_ERROR_TYPE, u"A test event"));
}

// The numbered files of the Windows 9x family, in a throwaway folder.
class LogFiles : public ReportUnits {
protected:
    void SetUp() override {
        ReportUnits::SetUp();
        folder = QorLXUtils::CreateTempFolder();
    }
    void Place(const char16_t* name, const std::string& content) {
        HANDLE file = CreateFileW(win::WStr(folder + name), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    WideString folder;
};

TEST_F(LogFiles, TheNextFreeNumberIsTakenAndExistingFilesStayAsTheyWere) {
    Place(u"Prog_Error_0001.txt", "first");
    Place(u"Prog_Error_0002.txt", "second");
    WideString name = ExceptDlg::WriteErrorLogFile(folder, u"Prog", u"Text\u00E9");
    EXPECT_EQ(U8(name), U8(folder + u"Prog_Error_0003.txt"));
    EXPECT_EQ(ReadBytes(folder + u"Prog_Error_0001.txt"), "first");
    EXPECT_EQ(ReadBytes(folder + u"Prog_Error_0002.txt"), "second");
    EXPECT_EQ(ReadBytes(name), std::string("\xFF\xFET\0e\0x\0t\0\xE9\0", 12));
}

TEST_F(LogFiles, AnEmptyFolderGetsNumberOne) {
    EXPECT_EQ(U8(ExceptDlg::WriteErrorLogFile(folder + u"new\\", u"Prog", u"x")), U8(folder + u"new\\Prog_Error_0001.txt"));
}

// Windows 98: WriteErrorLog itself chooses the files, under the temporary
// folder, through the narrow calls.
TEST_F(ReportUnits, OnWindows98TheLogIsANumberedFileUnderTheTemporaryFolder) {
    if (!win::IsWin9x()) GTEST_SKIP() << "runs in the Windows 98 child";
    const WideString logFolder = ExceptDlg::ErrorLogFolder();
    const WideString base = QorLXUtils::FileNameWithoutExt(win::ProgramFileName());
    EXPECT_EQ(U8(logFolder), U8(QorLXUtils::AddTrailingBackslash(QorLXUtils::GetTempFolder()) + base + u"\\"));
    ExceptDlg::WriteErrorLog(u"first");
    ExceptDlg::WriteErrorLog(u"second");
    EXPECT_EQ(ReadBytes(logFolder + base + u"_Error_0001.txt"), std::string("\xFF\xFE" "f\0i\0r\0s\0t\0", 12));
    EXPECT_EQ(ReadBytes(logFolder + base + u"_Error_0002.txt").substr(0, 4), std::string("\xFF\xFEs\0", 4));
    DeleteFileW(win::WStr(logFolder + base + u"_Error_0001.txt"));
    DeleteFileW(win::WStr(logFolder + base + u"_Error_0002.txt"));
    RemoveDirectoryW(win::WStr(logFolder));
}

TEST(ErrorLogWin98, NumberedFilesAsWindows98) {
    if (child_run::IsChild()) GTEST_SKIP();
    child_run::Options options;
    options.Win98 = true;
    EXPECT_EQ(child_run::Run(u"ReportUnits.OnWindows98*:LogFiles.*", options), 0u) << "the child failed";
}

} // namespace
