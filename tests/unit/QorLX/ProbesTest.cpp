// The component probes and the Office detection, against stand-in DLLs of ours
// put where each probe looks: beside the program (Windows looks there first
// for a module), under the probed ProgIDs, below the Windows folder.
//
// Wine deviation: for a module name that Wine has built in (wininet, mapi32)
// Wine maps its own DLL even when a file of that name lies beside the program,
// reports that file as the module's path, and reads its own version
// information for any file of that name. The stand-ins of those two are
// therefore probed in a child that Wine lets prefer them (see tests/support/ChildRun.h).
#include <gtest/gtest.h>

#include <windows.h>

#include "ChildRun.h"
#include "ComponentFixtures.h"
#include "QorLX/QorLXUtils.h"
#include "QorLX/QorLXVerUtils.h"

using namespace QorLXUtils;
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

WideString Lower(WideString s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
}

// --- Modules -----------------------------------------------------------------------

// Stand-ins named like the modules that Wine has built in; see the top of the file.
class BesideTheProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::IsChild()) GTEST_SKIP() << "runs in a child that prefers our wininet and mapi32";
    }
};

TEST_F(BesideTheProgram, ModuleProbesReadTheFileThatWindowsFindsForTheName) {
    const struct {
        const char16_t* file;
        const char16_t* fixture;
        int64_t (*probe)();
        int64_t version;
    } cases[] = {
        {u"wininet.dll", u"fix_v6_0_12_12.dll", &GetIEVersion, PackVersion(6, 0, 12, 12)},
        {u"mapi32.dll", u"fix_v1_0_11_11.dll", &GetMapiVersion, PackVersion(1, 0, 11, 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.file));
        PlacedFile placed(FixtureFile(c.fixture), ExeDir() + u"\\" + c.file);
        WideString module = WideString(c.file).substr(0, WideString(c.file).find(u'.'));
        EXPECT_EQ(U8(Lower(GetModulePath(module))), U8(Lower(placed.Path())));
        EXPECT_EQ(c.probe(), c.version);
    }
    PlacedFile mapi(FixtureFile(u"fix_v1_0_11_11.dll"), ExeDir() + u"\\mapi32.dll");
    EXPECT_EQ(U8(GetMapiCompany()), "Marrowind Test");
}

TEST_F(BesideTheProgram, Mapi32WithoutVersionInformationGivesZeroAndNoCompany) {
    PlacedFile placed(FixtureFile(u"fix_no_version.dll"), ExeDir() + u"\\mapi32.dll");
    EXPECT_EQ(U8(Lower(GetModulePath(u"mapi32"))), U8(Lower(placed.Path())));
    EXPECT_EQ(GetMapiVersion(), 0);
    EXPECT_EQ(U8(GetMapiCompany()), "");
}

TEST(ModuleProbes, StandInsOfWineBuiltInModulesBesideTheProgram) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.NativeFirst = {u"wininet", u"mapi32"};
    options.Env.emplace_back(u"MARROWIND_FIXTURE_DIR", test_support::FixtureDir());
    EXPECT_EQ(test_support::Run(u"BesideTheProgram.*", options), 0u) << "the child failed; its output is above";
}

TEST(ModuleProbes, WinesOwnWininetAndMapi32AreFoundInTheSystemFolder) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const struct {
        const char16_t* module;
        int64_t (*probe)();
    } cases[] = {{u"wininet", &GetIEVersion}, {u"mapi32", &GetMapiVersion}};
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.module));
        WideString file = win::FromW(system) + u"\\" + c.module + u".dll";
        EXPECT_EQ(U8(Lower(GetModulePath(c.module))), U8(Lower(file)));
        int64_t version = c.probe();
        EXPECT_NE(version, 0);
        EXPECT_EQ(U8(QorLXVerUtils::VersionToText(QorLXVerUtils::vsFull, version)), U8(test_support::FileVersionText(file)));
    }
    EXPECT_EQ(U8(GetMapiCompany()), U8(test_support::FileCompanyText(win::FromW(system) + u"\\mapi32.dll")));
    EXPECT_NE(U8(GetMapiCompany()), "");
}

TEST(ModuleProbes, ModulesOfOursAreFoundBesideTheProgram) {
    {
        PlacedFile crpe(FixtureFile(u"fix_v8_5_7_7.dll"), ExeDir() + u"\\Crpe32.dll");
        EXPECT_EQ(U8(Lower(GetModulePath(u"Crpe32"))), U8(Lower(crpe.Path())));
        EXPECT_EQ(GetCrpeVersion(), PackVersion(8, 5, 7, 7));
        PlacedFile rpa(FixtureFile(u"fix_rpa_3_13_other.dll"), ExeDir() + u"\\Rpawinet.dll");
        WideString company;
        EXPECT_EQ(GetRpaWInetVersion(company), PackVersion(3, 13, 0, 0));
        EXPECT_EQ(U8(company), "Other Networks Inc.");
    }
    {
        PlacedFile crpe(FixtureFile(u"fix_no_version.dll"), ExeDir() + u"\\Crpe32.dll");
        EXPECT_EQ(GetCrpeVersion(), 0);
        PlacedFile rpa(FixtureFile(u"fix_no_version.dll"), ExeDir() + u"\\Rpawinet.dll");
        WideString company = u"left over";
        EXPECT_EQ(GetRpaWInetVersion(company), 0);
        EXPECT_EQ(U8(company), "");
    }
}

TEST(ModuleProbes, AnAbsentModuleGivesZeroAndEmptyText) {
    EXPECT_EQ(U8(GetModulePath(u"Crpe32")), "");
    EXPECT_EQ(GetCrpeVersion(), 0);
    WideString company = u"left over";
    EXPECT_EQ(GetRpaWInetVersion(company), 0);
    EXPECT_EQ(U8(company), "");
}

TEST(ModuleProbes, Kernel32IsFoundAndStaysLoaded) {
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    ASSERT_NE(kernel, nullptr);
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    WideString file = win::FromW(system) + u"\\kernel32.dll";

    WideString product = u"left over";
    int64_t version = GetKernelVersion(product);
    EXPECT_EQ(U8(Lower(GetModulePath(u"kernel32"))), U8(Lower(file)));
    EXPECT_EQ(U8(QorLXVerUtils::VersionToText(QorLXVerUtils::vsFull, version)), U8(test_support::FileVersionText(file)));
    EXPECT_NE(version, 0);
    // Wine's kernel32 names its product "Wine"; Windows' names Windows.
    EXPECT_EQ(U8(product), "Wine");
    EXPECT_EQ(GetModuleHandleW(L"kernel32"), kernel);
}

TEST(ModuleProbes, AModuleIsMappedWithoutItsStartUpAndOneLoadedBeforeStaysLoaded) {
    PlacedFile placed(FixtureFile(u"fix_attach_marker.dll"), ExeDir() + u"\\qorlx_probe_marker.dll");
    SetEnvironmentVariableW(L"MARROWIND_FIXTURE_ATTACHED", nullptr);

    EXPECT_EQ(U8(Lower(GetModulePath(u"qorlx_probe_marker"))), U8(Lower(placed.Path())));
    EXPECT_EQ(GetEnvironmentVariableW(L"MARROWIND_FIXTURE_ATTACHED", nullptr, 0), 0u) << "its start-up code ran";
    EXPECT_EQ(GetModuleHandleW(L"qorlx_probe_marker"), nullptr) << "the probe left it mapped";

    // Loaded properly (its start-up does mark the process), then probed.
    HMODULE loaded = LoadLibraryW(win::WStr(placed.Path()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(GetEnvironmentVariableW(L"MARROWIND_FIXTURE_ATTACHED", nullptr, 0), 0u);
    EXPECT_EQ(U8(Lower(GetModulePath(u"qorlx_probe_marker"))), U8(Lower(placed.Path())));
    EXPECT_EQ(GetModuleHandleW(L"qorlx_probe_marker"), loaded);
    FreeLibrary(loaded);
    SetEnvironmentVariableW(L"MARROWIND_FIXTURE_ATTACHED", nullptr);
}

// --- ProgIDs ------------------------------------------------------------------------

// Class identifiers of our own for the stand-in registrations.
const WideString kClsidA = u"{6D1A4C39-0E83-4B43-9C4E-3F2D7A58C001}";
const WideString kClsidB = u"{6D1A4C39-0E83-4B43-9C4E-3F2D7A58C002}";

struct Registration {
    const char16_t* progId;
    const char16_t* fixture;   // empty: the class has no server; "missing": a file that is not there
};

TEST(ProgIdProbes, FirstProgIdWithAVersionWinsAndTheSecondIsTheFallback) {
    const struct {
        const char* what;
        int64_t (*probe)();
        Registration first, second;
        int64_t version;
    } cases[] = {
        {"CAPICOM", &GetCapicomVersion, {u"CAPICOM.EncryptedData", u"fix_v2_0_1_1.dll"}, {}, PackVersion(2, 0, 1, 1)},
        {"JET", &GetJetVersion, {u"Microsoft.Jet.OLEDB.4.0", u"fix_v4_0_4_4.dll"}, {}, PackVersion(4, 0, 4, 4)},
        // The first wins although the second is newer.
        {"MDAC both", &GetMdacVersion, {u"RowPosition.RowPosition", u"fix_v2_50_2_2.dll"},
         {u"RowPosition.RowPosition.1", u"fix_v2_60_3_3.dll"}, PackVersion(2, 50, 2, 2)},
        {"MDAC first without server", &GetMdacVersion, {u"RowPosition.RowPosition", u""},
         {u"RowPosition.RowPosition.1", u"fix_v2_60_3_3.dll"}, PackVersion(2, 60, 3, 3)},
        {"MDAC first file missing", &GetMdacVersion, {u"RowPosition.RowPosition", u"missing"},
         {u"RowPosition.RowPosition.1", u"fix_v2_60_3_3.dll"}, PackVersion(2, 60, 3, 3)},
        {"MDAC neither", &GetMdacVersion, {u"RowPosition.RowPosition", u""}, {u"RowPosition.RowPosition.1", u""}, 0},
        {"DAO both", &GetDaoVersion, {u"DAO.TableDef.36", u"fix_v3_60_5_5.dll"}, {u"DAO.TableDef", u"fix_v3_51_6_6.dll"},
         PackVersion(3, 60, 5, 5)},
        {"DAO second only", &GetDaoVersion, {}, {u"DAO.TableDef", u"fix_v3_51_6_6.dll"}, PackVersion(3, 51, 6, 6)},
        {"DAO first without version", &GetDaoVersion, {u"DAO.TableDef.36", u"fix_no_version.dll"},
         {u"DAO.TableDef", u"fix_v3_51_6_6.dll"}, PackVersion(3, 51, 6, 6)},
        {"CAPICOM without version", &GetCapicomVersion, {u"CAPICOM.EncryptedData", u"fix_no_version.dll"}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto serverOf = [](const Registration& r) {
            WideString f = r.fixture;
            return f.empty() ? f : f == u"missing" ? FixtureFile(u"gone\\server.dll") : FixtureFile(f);
        };
        std::optional<ClassRegistration> first, second;
        if (c.first.progId) first.emplace(c.first.progId, kClsidA, serverOf(c.first));
        if (c.second.progId) second.emplace(c.second.progId, kClsidB, serverOf(c.second));
        EXPECT_EQ(c.probe(), c.version);
    }
}

TEST(ProgIdProbes, UnregisteredComponentsGiveZero) {
    // Nothing of these is in the Wine prefix.
    EXPECT_EQ(GetCapicomVersion(), 0);
    EXPECT_EQ(GetJetVersion(), 0);
    EXPECT_EQ(GetDaoVersion(), 0);
}

// --- Files below the Windows folder -------------------------------------------------

TEST(WindowsFolderProbes, ReadTheCrystalFilesBelowTheWindowsFolder) {
    const WideString crystal = test_support::WindowsDir() + u"\\Crystal\\";
    EXPECT_EQ(GetCrpeSqlVersion(), 0);
    EXPECT_EQ(GetCrpeUflVersion(), 0);
    EXPECT_EQ(GetCrpeXlsVersion(), 0);
    {
        PlacedFile sql(FixtureFile(u"fix_v8_5_8_8.dll"), crystal + u"p2soledb.dll");
        PlacedFile ufl(FixtureFile(u"fix_v8_0_9_9.dll"), crystal + u"u2lcom.dll");
        PlacedFile xls(FixtureFile(u"fix_v8_5_10_10.dll"), crystal + u"U2FXLS.DLL");
        EXPECT_EQ(GetCrpeSqlVersion(), PackVersion(8, 5, 8, 8));
        EXPECT_EQ(GetCrpeUflVersion(), PackVersion(8, 0, 9, 9));
        EXPECT_EQ(GetCrpeXlsVersion(), PackVersion(8, 5, 10, 10));
    }
    {
        PlacedFile sql(FixtureFile(u"fix_no_version.dll"), crystal + u"p2soledb.dll");
        EXPECT_EQ(GetCrpeSqlVersion(), 0);
    }
    // A folder of the file's name is no file.
    CreateDirectoryW(win::WStr(crystal), nullptr);
    ASSERT_TRUE(CreateDirectoryW(win::WStr(crystal + u"u2lcom.dll"), nullptr));
    EXPECT_EQ(GetCrpeUflVersion(), 0);
    RemoveDirectoryW(win::WStr(crystal + u"u2lcom.dll"));
    RemoveDirectoryW(win::WStr(crystal));
}

// --- Office ---------------------------------------------------------------------------

class OfficeVersions : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = win::FromW(temp) + rtl::W("qorlx-office-" + std::to_string(GetCurrentProcessId()));
        CreateDirectoryW(win::WStr(folder_), nullptr);
        for (const char16_t* sub : {u"\\Office11", u"\\Office10", u"\\Office9", u"\\Here"}) {
            CreateDirectoryW(win::WStr(folder_ + sub), nullptr);
            for (const char16_t* exe : {u"\\WINWORD.EXE", u"\\EXCEL.EXE", u"\\OUTLOOK.EXE", u"\\MSACCESS.EXE"}) {
                HANDLE h = CreateFileW(win::WStr(folder_ + sub + exe), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                CloseHandle(h);
            }
        }
        GetCurrentDirectoryW(MAX_PATH, previousDir_);
    }
    void TearDown() override {
        SetCurrentDirectoryW(previousDir_);
        for (const char16_t* sub : {u"\\Office11", u"\\Office10", u"\\Office9", u"\\Here"}) {
            for (const char16_t* exe : {u"\\WINWORD.EXE", u"\\EXCEL.EXE", u"\\OUTLOOK.EXE", u"\\MSACCESS.EXE"})
                DeleteFileW(win::WStr(folder_ + sub + exe));
            RemoveDirectoryW(win::WStr(folder_ + sub));
        }
        RemoveDirectoryW(win::WStr(folder_));
    }
    WideString Root(const char16_t* sub) const { return folder_ + sub + u"\\"; }

    WideString folder_;
    wchar_t previousDir_[MAX_PATH] = {};
};

TEST_F(OfficeVersions, TheNewestVersionWhoseInstallRootHoldsTheProgramWins) {
    // An empty folder is current, so the bare program name finds nothing there.
    ASSERT_TRUE(SetCurrentDirectoryW(win::WStr(test_support::WindowsDir())));
    {
        OfficeRoots roots;
        roots.Register(u"10.0", u"Word", Root(u"\\Office10"));
        roots.Register(u"11.0", u"Word", Root(u"\\Office11"));
        EXPECT_EQ(U8(GetOfficeVersion(u"Word", u"WINWORD.EXE")), "11.0");
    }
    {
        OfficeRoots roots;
        roots.Register(u"9.0", u"Access", Root(u"\\Office9"));
        EXPECT_EQ(U8(GetOfficeVersion(u"Access", u"MSACCESS.EXE")), "9.0");
        // Another application's root does not count.
    }
    {
        // The program file is appended without a separator: a root without
        // its trailing backslash names no file, and the next version is tried.
        OfficeRoots roots;
        WideString noBackslash = Root(u"\\Office11");
        noBackslash.pop_back();
        roots.Register(u"11.0", u"Excel", noBackslash);
        roots.Register(u"10.0", u"Excel", Root(u"\\Office10"));
        EXPECT_EQ(U8(GetOfficeVersion(u"Excel", u"EXCEL.EXE")), "10.0");
    }
    {
        // A registered root that lacks the program file.
        OfficeRoots roots;
        roots.Register(u"11.0", u"Outlook", test_support::WindowsDir() + u"\\");
        EXPECT_EQ(U8(GetOfficeVersion(u"Outlook", u"OUTLOOK.EXE")), "");
    }
}

TEST_F(OfficeVersions, WithoutAnInstallRootTheProgramNameIsLookedForInTheCurrentFolder) {
    ASSERT_TRUE(SetCurrentDirectoryW(win::WStr(test_support::WindowsDir())));
    // The newest version is tried first, so the stray file counts as 11.0.
    ASSERT_TRUE(SetCurrentDirectoryW(win::WStr(folder_ + u"\\Here")));
    EXPECT_EQ(U8(GetOfficeVersion(u"Excel", u"EXCEL.EXE")), "11.0");
}

TEST_F(OfficeVersions, APathOfAnotherTypeMeansNotInstalled) {
    // A Path that is no text names no install root: that version counts as
    // absent and the older ones are still tried, without a registry error.
    OfficeRoots roots;
    roots.Register(u"11.0", u"Word", Root(u"\\Office11"));
    roots.Register(u"10.0", u"Word", Root(u"\\Office10"));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Office\\11.0\\Word\\InstallRoot", 0,
                            KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    DWORD value = 1;
    RegSetValueExW(key, L"Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    EXPECT_EQ(U8(GetOfficeVersion(u"Word", u"WINWORD.EXE")), "10.0");
}

TEST_F(OfficeVersions, StartUpStoresEachApplicationsVersionAndShutDownReleasesThem) {
    ASSERT_TRUE(SetCurrentDirectoryW(win::WStr(test_support::WindowsDir())));
    OfficeRoots roots;
    roots.Register(u"11.0", u"Word", Root(u"\\Office11"));
    roots.Register(u"9.0", u"Outlook", Root(u"\\Office9"));
    QorLXUtils::Initialize();
    const char* expected[kOfficeAppCount] = {"11.0", "", "9.0", ""};
    for (int app = oaWord; app <= oaAccess; ++app)
        EXPECT_EQ(U8(OfficeVersion(static_cast<TOfficeApps>(app))), expected[app]) << U8(OfficeAppName(TOfficeApps(app)));
    QorLXUtils::Finalize();
    for (int app = oaWord; app <= oaAccess; ++app) EXPECT_EQ(U8(OfficeVersion(static_cast<TOfficeApps>(app))), "");

    const char* names[][2] = {{"Word", "WINWORD.EXE"}, {"Excel", "EXCEL.EXE"}, {"Outlook", "OUTLOOK.EXE"},
                              {"Access", "MSACCESS.EXE"}};
    for (int app = oaWord; app <= oaAccess; ++app) {
        EXPECT_EQ(U8(OfficeAppName(TOfficeApps(app))), names[app][0]);
        EXPECT_EQ(U8(OfficeExeName(TOfficeApps(app))), names[app][1]);
    }
}

} // namespace
