// The prerequisite table and the system report under Wine: the start-up that
// probes every row against stand-ins of ours, and the report checked line by
// line on the NT family and, in a child that Wine reports as Windows 98, on
// the 9x family.
//
// Locales: Wine takes the system locale from LC_CTYPE and the user locale
// from LC_MESSAGES (LC_ALL overriding both) of the environment it starts
// with; a child started from a test does not get new ones (see tests/support/ChildRun.h).
// So the ctest entries setup_report_* run the whole-report test again under
// other locales and name the lines they expect in MARROWIND_EXPECT_* (see
// CMakeLists.txt); without them it expects Wine's default, English (United
// States) for both.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CheckWinInetAndAdo.h"
#include "ChildRun.h"
#include "MarrowindConfig.h"
#include "ComponentFixtures.h"
#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVerUtils.h"
#include "QorTrx/QorExceptDlg.h"

using namespace CheckWinInetAndAdo;
using test_support::ClassRegistration;
using test_support::ExeDir;
using test_support::FixtureFile;
using test_support::OfficeRoots;
using test_support::PlacedFile;
using test_support::U8;
using QorLXVerUtils::PackVersion;
using rtl::WideString;

namespace {

const bool kHooks = (win::InstallRuntimeHooks(), true);
const std::string kDash = "-------------------------------------";

std::string Env(const char16_t* name, const std::string& fallback) {
    std::optional<WideString> value = test_support::GetEnv(name);
    return value ? U8(*value) : fallback;
}

bool IsNTFamily() {
    test_support::HostCalls host;
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    GetVersionExW(&v);
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

std::string ProgramName() {
    test_support::HostCalls host;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string path = U8(win::FromW(self));
    std::string name = path.substr(path.find_last_of('\\') + 1);
    return name.substr(0, name.rfind('.'));
}

std::string SystemFile(const char16_t* name) {
    test_support::HostCalls host;
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    return U8(win::FromW(system)) + "\\" + U8(name);
}

// The standard date-and-time text of a moment, from the user locale's formats.
std::string DateTimeText(const SYSTEMTIME& t) {
    test_support::HostCalls host;
    wchar_t date[100], time[100];
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, 100);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, nullptr, time, 100);
    return U8(win::FromW(date)) + " " + U8(win::FromW(time));
}

std::vector<std::string> Lines(const rtl::TQorStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(U8(list[i]));
    return lines;
}

// One expected line: the exact text, or a pattern for the figures that change
// from one moment to the next.
struct Line {
    std::string text;
    bool pattern = false;
};
Line Pattern(std::string p) { return {std::move(p), true}; }

void ExpectLines(const std::vector<std::string>& actual, const std::vector<Line>& expected) {
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        std::string a = i < actual.size() ? actual[i] : "(no line)";
        if (i >= expected.size()) {
            ADD_FAILURE() << "line " << i << " is extra: " << a;
        } else if (expected[i].pattern) {
            EXPECT_TRUE(std::regex_match(a, std::regex(expected[i].text))) << "line " << i << ": " << a;
        } else {
            EXPECT_EQ(a, expected[i].text) << "line " << i;
        }
    }
}

// Stand-in versions for the table rows in the whole-report test.
const int64_t kRowVersions[kNeededCompCount] = {
    PackVersion(6, 0, 2900, 2180), PackVersion(1, 0, 0, 0), 0, PackVersion(2, 81, 1117, 0), 0, PackVersion(3, 60, 6, 0),
    PackVersion(1998, 11, 13, 0), 0, 0, 0, PackVersion(8, 5, 0, 0)};
const char* const kRowLines[kNeededCompCount] = {
    "IE\t(6.0.2900.2180)", "MAPI\t(1.0.0.0)", "CAPICOM\t(0.0.0.0)", "MDAC\t(2.81.1117.0)", "JET\t(0.0.0.0)",
    "DAO\t(3.60.6.0)",     "SQL-DMO\t(1998.11.13.0)", "CRPE\t(0.0.0.0)", "CRPE-SQL\t(0.0.0.0)", "CRPE-UFL\t(0.0.0.0)",
    "CRPE-XLS\t(8.5.0.0)"};

// The unit started, with the table rows set to the versions above.
class Report : public ::testing::Test {
protected:
    void SetUp() override {
        Initialize();
        for (int i = 0; i < kNeededCompCount; ++i) NeededComps[i].InstalledVersion = kRowVersions[i];
    }
    void TearDown() override { Finalize(); }

    // The component rows as the report prints them (MAPI with Wine's company).
    static std::vector<Line> RowLines() {
        std::vector<Line> rows;
        for (const char* row : kRowLines) rows.push_back({row});
        rows[1].text += "   (" + U8(test_support::FileCompanyText(rtl::W(SystemFile(u"mapi32.dll")))) + ")";
        return rows;
    }
};

// --- The whole report ------------------------------------------------------------

TEST_F(Report, WholeReportLineByLine) {
    const bool nt = IsNTFamily();
    const WideString fixture = FixtureFile(u"fix_v1998_11_13_0.dll");
    AddReportFile(fixture);
    AddReportFile(fixture);   // already listed
    AddReportFile(u"C:\\gone.folder\\Old.Tool.exe");

    rtl::TQorStringList list;
    list.Add(u"a line from before");
    list.Add(u"another one");
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    FillSystemReport(list);
    GetLocalTime(&after);
    std::vector<std::string> actual = Lines(list);

    // Machine facts, read without the code under test (and past the 9x
    // emulation, which holds for the code under test alone).
    std::optional<test_support::HostCalls> host(std::in_place);
    OSVERSIONINFOW os{};
    os.dwOSVersionInfoSize = sizeof os;
    GetVersionExW(&os);
    DWORD build = nt ? os.dwBuildNumber : LOWORD(os.dwBuildNumber);
    std::string osLine = "OS = " + std::string(nt ? "NT" : "Win9x") + " " + std::to_string(os.dwMajorVersion) + "." +
                         std::to_string(os.dwMinorVersion) + " (Build " + std::to_string(build) + ") " +
                         U8(win::FromW(os.szCSDVersion));
    wchar_t buffer[MAX_PATH];
    DWORD n = MAX_PATH;
    GetComputerNameW(buffer, &n);
    std::string computer = U8(win::FromW(buffer));
    n = MAX_PATH;
    GetUserNameW(buffer, &n);
    std::string user = U8(win::FromW(buffer));
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSORTNAME, buffer, MAX_PATH);
    std::string sortOrder = U8(win::FromW(buffer));
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
    GetDiskFreeSpaceW(L"C:\\", &spc, &bps, &freeClusters, &clusters);
    int64_t totalMB = static_cast<int64_t>(clusters) * spc * bps / 1048576;

    std::vector<Line> expected = {
        {ProgramName() + ": 0.0 r0"},   // the test program has no version information
        {"fix_v1998_11_13_0: 1998.11 r13"},
        {"Old.Tool: (Not Installed)"},
        {kDash},
        {osLine},
        {"Kernel = " + U8(test_support::FileVersionText(rtl::W(SystemFile(u"kernel32.dll")))) + " (Wine)"},
    };
    if (nt) {
        BOOL member = FALSE;
        SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
        PSID admins = nullptr;
        AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                 &admins);
        CheckTokenMembership(nullptr, admins, &member);
        FreeSid(admins);
        expected.push_back({std::string("Administrator = ") + (member ? "True" : "False")});
    }
    expected.push_back({"Computer Name = " + computer + " (" + user + ")"});
    expected.push_back({"System Locale ID = " + Env(u"MARROWIND_EXPECT_SYSTEM_LOCALE", "1033: English (United States)")});
    std::string userLocale = Env(u"MARROWIND_EXPECT_USER_LOCALE", "");
    if (!userLocale.empty()) expected.push_back({"User Locale ID = " + userLocale});
    expected.push_back({"Sort Order = " + sortOrder});
    expected.push_back(
        {"ANSI Code Page = " + Env(u"MARROWIND_EXPECT_CODE_PAGE", "1252,  ISO 8859-1,  Latin 1 (ANSI)")});
    expected.push_back(Pattern("System Time = .*"));   // checked below
    expected.push_back({kDash});
    expected.push_back({"Total Physical Memory: " + std::to_string(memory.dwTotalPhys >> 20) + " MB"});
    expected.push_back(Pattern("Avail Physical Memory: [0-9]+ MB"));
    expected.push_back(Pattern("Memory Load: [0-9]{1,3}%"));
    expected.push_back({kDash});
    expected.push_back({"Total Windows HD Space (C:) = " + std::to_string(totalMB) + " MB"});
    expected.push_back(Pattern("Free Windows HD Space = [0-9]+ MB"));
    expected.push_back({kDash});
    for (const Line& row : RowLines()) expected.push_back(row);
    expected.push_back({kDash});
    for (const char* office : {"Word=", "Excel=", "Outlook=", "Access="}) expected.push_back({office});
    expected.push_back({kDash});
    host.reset();
    ExpectLines(actual, expected);

    // The system time: the moment of the call, in the user's formats.
    auto time = std::find_if(actual.begin(), actual.end(),
                             [](const std::string& l) { return l.rfind("System Time = ", 0) == 0; });
    ASSERT_NE(time, actual.end());
    std::string shown = time->substr(14);
    EXPECT_TRUE(shown == DateTimeText(before) || shown == DateTimeText(after)) << shown;
    if (Env(u"MARROWIND_EXPECT_SYSTEM_LOCALE", "").empty() && Env(u"MARROWIND_EXPECT_USER_LOCALE", "").empty()) {
        EXPECT_TRUE(std::regex_match(shown, std::regex("[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M")))
            << shown;
    }
}

using Win98Child = test_support::Win98ChildTest;

TEST(SystemReportOn9xFamily, TheReportIsWholeUnderWineAsWindows98) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Win98 = true;
    options.Env.emplace_back(u"MARROWIND_FIXTURE_DIR", test_support::FixtureDir());
    EXPECT_EQ(test_support::Run(u"Report.WholeReportLineByLine:Win98Child.*", options), 0u)
        << "the Windows 98 child failed; its output is above";
}

TEST_F(Win98Child, IsReportedAsTheNineXFamily) {
    EXPECT_FALSE(IsNTFamily());
    Initialize();
    rtl::TQorStringList list;
    FillSystemReport(list);
    Finalize();
    std::vector<std::string> lines = Lines(list);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("OS = Win9x ", 0), 0u) << lines[2];
    for (const std::string& line : lines) EXPECT_NE(line.rfind("Administrator = ", 0), 0u);
}

// --- Parts of the report -------------------------------------------------------------

// The lines between the fourth and the fifth dash line: the components.
std::vector<std::string> ComponentLines(const rtl::TQorStringList& list) {
    std::vector<std::string> all = Lines(list), section;
    int dashes = 0;
    for (const std::string& line : all) {
        if (line == kDash) {
            ++dashes;
            continue;
        }
        if (dashes == 4) section.push_back(line);
    }
    return section;
}

TEST_F(Report, RpaWInetIsListedAndCompuServesBefore3_14IsWarnedOf) {
    const std::string warning = "Warning: your version of RpaWInet.dll is known to be unstable.";
    const struct {
        const char16_t* fixture;   // placed as Rpawinet.dll beside the program; none: absent
        std::vector<std::string> tail;
    } cases[] = {
        {nullptr, {}},
        // A company name beginning with CompuServe in any case.
        {u"fix_rpa_3_13_compuserve.dll",
         {"RpaWInet.dll\t(3.13.0.0)   (compuserve interactive services)", warning}},
        {u"fix_rpa_3_14_compuserve.dll", {"RpaWInet.dll\t(3.14.0.0)   (CompuServe Inc.)"}},
        {u"fix_rpa_3_13_other.dll", {"RpaWInet.dll\t(3.13.0.0)   (Other Networks Inc.)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture ? U8(c.fixture) : "absent");
        std::optional<PlacedFile> rpa;
        if (c.fixture) rpa.emplace(FixtureFile(c.fixture), ExeDir() + u"\\Rpawinet.dll");
        rtl::TQorStringList list;
        FillSystemReport(list);
        std::vector<std::string> section = ComponentLines(list);
        ASSERT_EQ(section.size(), kNeededCompCount + c.tail.size());
        EXPECT_EQ(std::vector<std::string>(section.begin() + kNeededCompCount, section.end()), c.tail);
    }
}

TEST_F(Report, OfficeLinesShowWhatTheStartUpFound) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    WideString root = win::FromW(temp) + rtl::W("setup-office-" + std::to_string(GetCurrentProcessId()) + "\\");
    CreateDirectoryW(win::WStr(root), nullptr);
    for (const char16_t* exe : {u"WINWORD.EXE", u"OUTLOOK.EXE"}) {
        HANDLE h = CreateFileW(win::WStr(root + exe), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(h);
    }
    {
        OfficeRoots roots;
        roots.Register(u"11.0", u"Word", root);
        roots.Register(u"10.0", u"Outlook", root);
        QorLXUtils::Initialize();
    }
    rtl::TQorStringList list;
    FillSystemReport(list);
    QorLXUtils::Finalize();
    std::vector<std::string> lines = Lines(list);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
              (std::vector<std::string>{kDash, "Word=11.0", "Excel=", "Outlook=10.0", "Access=", kDash}));
    for (const char16_t* exe : {u"WINWORD.EXE", u"OUTLOOK.EXE"}) DeleteFileW(win::WStr(root + exe));
    RemoveDirectoryW(win::WStr(root));
}

// --- The table and the unit's start-up --------------------------------------------------

const WideString kClsid = u"{6D1A4C39-0E83-4B43-9C4E-3F2D7A58D0";   // + two digits and "}"
WideString Clsid(int n) { return kClsid + rtl::W(std::to_string(10 + n)) + u"}"; }

TEST(PrerequisiteTable, StartUpProbesEveryRowAndInstallsTheReport) {
    const WideString crystal = test_support::WindowsDir() + u"\\Crystal\\";
    ClassRegistration capicom(u"CAPICOM.EncryptedData", Clsid(1), FixtureFile(u"fix_v2_0_1_1.dll"));
    ClassRegistration mdac(u"RowPosition.RowPosition", Clsid(2), FixtureFile(u"fix_v2_50_2_2.dll"));
    ClassRegistration jet(u"Microsoft.Jet.OLEDB.4.0", Clsid(3), FixtureFile(u"fix_v4_0_4_4.dll"));
    ClassRegistration dao(u"DAO.TableDef.36", Clsid(4), FixtureFile(u"fix_v3_60_5_5.dll"));
    ClassRegistration sqlDmo(u"SQLDMO.Application.7.0", Clsid(5), FixtureFile(u"fix_v1998_11_13_0.dll"));
    PlacedFile crpe(FixtureFile(u"fix_v8_5_7_7.dll"), ExeDir() + u"\\Crpe32.dll");
    PlacedFile sql(FixtureFile(u"fix_v8_5_8_8.dll"), crystal + u"p2soledb.dll");
    PlacedFile ufl(FixtureFile(u"fix_v8_0_9_9.dll"), crystal + u"u2lcom.dll");
    PlacedFile xls(FixtureFile(u"fix_v8_5_10_10.dll"), crystal + u"U2FXLS.DLL");

    Initialize();
    const std::string mdacSwitches = "/q /c:\"dasetup.exe /q /n\"";
    const std::string crystalSwitches = "/s /v/f /v/qr";
    const std::string base = MARROWIND_DOWNLOAD_BASE;
    const struct {
        const char* key;
        const char* description;
        std::string version;   // as the report prints it
        int32_t min, max;
        std::string download, installer, switches;
        uint32_t restartFlag;
        int32_t restartCode;
    } rows[kNeededCompCount] = {
        // Wine's own wininet and mapi32.
        {"IE", "Internet Explorer 5.0 or newer", U8(test_support::FileVersionText(rtl::W(SystemFile(u"wininet.dll")))),
         0x00050000, 0x7FFFFFFF, MARROWIND_BROWSER_DOWNLOAD, "", "", 0, 0},
        {"MAPI", "Windows Messaging (mapi32.dll)", U8(test_support::FileVersionText(rtl::W(SystemFile(u"mapi32.dll")))),
         0x00010000, 0x7FFFFFFF, "your Windows CD.", "", "", 0, 0},
        {"CAPICOM", "Microsoft CryptoAPI for COM 2.0", "2.0.1.1", 0x00020000, 0x7FFFFFFF, base, "InstallCAPICOM.exe",
         "", 0, 0},
        {"MDAC", "Microsoft Data Access Components (MDAC) 2.5", "2.50.2.2", 0x00020032, 0x7FFFFFFF, base,
         "mdac25sp1.exe", mdacSwitches, 1, 3010},
        {"JET", "Microsoft Jet 4.0 Drivers", "4.0.4.4", 0x00040000, 0x00040000, base, "mdac25sp1.exe", mdacSwitches, 1,
         3010},
        {"DAO", "Microsoft DAO 3.6", "3.60.5.5", 0x0003003C, 0x0003003C, base, "AddDAO36.exe", "", 0, 0},
        {"SQL-DMO", "Microsoft SQL-DMO Objects", "1998.11.13.0", 0x07CE000B, 0x7FFFFFFF, base, "VoZerUru.exe", "", 0,
         0},
        {"CRPE", "Seagate Crystal Reports 8.5 Runtime", "8.5.7.7", 0x00080005, 0x7FFFFFFF, base, "crpe85setup1.exe",
         crystalSwitches, 1, 3010},
        {"CRPE-SQL", "Seagate Crystal Reports OLEDB Driver", "8.5.8.8", 0x00080005, 0x7FFFFFFF, base,
         "crpe85setup1.exe", crystalSwitches, 1, 3010},
        {"CRPE-UFL", "Seagate Crystal Reports UFL Support", "8.0.9.9", 0x00080000, 0x7FFFFFFF, base, "crpe85setup1.exe",
         crystalSwitches, 1, 3010},
        {"CRPE-XLS", "Seagate Crystal Reports XLS Support", "8.5.10.10", 0x00080005, 0x7FFFFFFF, base,
         "crpe85setup1.exe", crystalSwitches, 1, 3010},
    };
    for (int i = 0; i < kNeededCompCount; ++i) {
        const TNeededComp& c = NeededComps[i];
        const auto& r = rows[i];
        SCOPED_TRACE(r.key);
        EXPECT_EQ(U8(c.Key), r.key);
        EXPECT_EQ(c.Description, r.description);
        EXPECT_EQ(U8(QorLXVerUtils::VersionToText(QorLXVerUtils::vsFull, c.InstalledVersion)), r.version);
        EXPECT_NE(c.InstalledVersion, 0);
        EXPECT_EQ(c.InstalledMajorMinor, QorLXVerUtils::MajorMinor(c.InstalledVersion));
        EXPECT_EQ(c.MinMajorMinor, r.min);
        EXPECT_EQ(c.MaxMajorMinor, r.max);
        EXPECT_EQ(c.DownloadLocation, r.download);
        EXPECT_EQ(U8(c.InstallerProgram), r.installer);
        EXPECT_EQ(U8(c.InstallerSwitches), r.switches);
        EXPECT_EQ(c.RestartFlag, r.restartFlag);
        EXPECT_EQ(c.RestartCode, r.restartCode);
    }
    EXPECT_EQ(rows[3].switches.size(), 25u);
    EXPECT_FALSE(SqlDmoOutOfDate());

    ASSERT_NE(ReportFiles, nullptr);
    ASSERT_EQ(ReportFiles->Count(), 1);
    EXPECT_EQ(U8((*ReportFiles)[0]).substr(U8((*ReportFiles)[0]).find_last_of('\\') + 1), ProgramName() + ".exe");
    ASSERT_EQ(QorExceptDlg::SystemReportProc, &FillSystemReport);
    rtl::TQorStringList list;
    QorExceptDlg::SystemReportProc(list);
    std::vector<std::string> section = ComponentLines(list);
    ASSERT_GE(section.size(), static_cast<size_t>(kNeededCompCount));
    EXPECT_EQ(section[6], "SQL-DMO\t(1998.11.13.0)");

    Finalize();
    EXPECT_EQ(QorExceptDlg::SystemReportProc, nullptr);
    EXPECT_EQ(ReportFiles, nullptr);
    EXPECT_EQ(NeededComps[6].InstalledVersion, 0);
    EXPECT_EQ(U8(NeededComps[6].Key), "");
}

TEST(PrerequisiteTable, AnOutdatedOrAbsentSqlDmoIsOutOfDate) {
    const struct {
        const char16_t* fixture;
        bool outOfDate;
    } cases[] = {{u"fix_v1998_10_99_99.dll", true}, {u"fix_v1998_11_0_0.dll", false},
                 {u"fix_v2000_80_194_0.dll", false}, {u"fix_no_version.dll", true}, {nullptr, true},
                 // A major part above 32767 is newer than any minimum, not an error.
                 {u"fix_v32768_1_0_0.dll", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture ? U8(c.fixture) : "absent");
        std::optional<ClassRegistration> sqlDmo;
        if (c.fixture) sqlDmo.emplace(u"SQLDMO.Application.7.0", Clsid(5), FixtureFile(c.fixture));
        Initialize();
        EXPECT_EQ(SqlDmoOutOfDate(), c.outOfDate);
        Finalize();
    }
}

// A broken registration (a server value that is not text) is no reason to
// stop: SQL-DMO counts as absent, so the run installs it again.
TEST(PrerequisiteTable, ASqlDmoServerValueThatIsNotTextCountsAsAbsent) {
    ClassRegistration sqlDmo(u"SQLDMO.Application.7.0", Clsid(5), u"placeholder");
    HKEY key;
    WideString path = u"CLSID\\" + Clsid(5) + u"\\InprocServer32";
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, win::WStr(path), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    DWORD value = 1;
    RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    ASSERT_NO_THROW(Initialize());
    EXPECT_TRUE(SqlDmoOutOfDate());
    Finalize();
    EXPECT_EQ(ReportFiles, nullptr);
    EXPECT_EQ(QorExceptDlg::SystemReportProc, nullptr);
}

TEST(PrerequisiteTable, AddReportFileKeepsEachFileOnce) {
    Initialize();
    const int before = ReportFiles->Count();
    AddReportFile(u"C:\\Some\\Tool.exe");
    AddReportFile(u"C:\\Some\\Tool.exe");
    AddReportFile(u"c:\\some\\tool.EXE");   // the list compares without regard to case
    EXPECT_EQ(ReportFiles->Count(), before + 1);
    Finalize();
    AddReportFile(u"C:\\Some\\Tool.exe");   // no list outside start-up and shut-down: nothing happens
    EXPECT_EQ(ReportFiles, nullptr);
}

} // namespace
