// QorLXUtils on the Windows 9x family: the narrow system calls, run in a child
// process that Wine reports as Windows 98.
//
// Wine reads the reported version once, at process start, so the parent copies
// this test program under a name of its own, sets the version for that name
// only (HKCU\Software\Wine\AppDefaults\<name>\Version = win98; a global
// HKCU\Software\Wine\Version would change every program that starts in the
// shared prefix meanwhile) and runs the Win9xChild tests in it.
#include <windows.h>
#include <shellapi.h>

#include <regex>

#include "QorLX/QorLXUtils.h"
#include "QorLXUtilsWinSupport.h"
#include "win/Files.h"
#include "win/Registry.h"

using namespace QorLXUtils;
using qorlx_test::ExpectRaises;
using qorlx_test::ScratchFolder;
using qorlx_test::U8;

namespace {
const bool kHooks = (win::InstallRuntimeHooks(), true);
const wchar_t kChildFlag[] = L"MARROWIND_WIN98_CHILD";

bool IsChild() { return GetEnvironmentVariableW(kChildFlag, nullptr, 0) != 0; }

class Win9xChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!IsChild()) GTEST_SKIP() << "runs in the child that Wine reports as Windows 98";
        win::ResetPlatformCache();
        ASSERT_TRUE(win::IsWin9x());
    }
};

WideString ShortPath(const WideString& path) {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetShortPathNameW(win::WStr(path), buffer, MAX_PATH);
    return n ? win::FromW(buffer, n) : WideString();
}
} // namespace

TEST_F(Win9xChild, OSTextNamesThe9xFamilyWithTheLow16BitsOfTheBuild) {
    // Wine's Windows 98: 4.10, build 0x040A08AE, service pack text " A ".
    EXPECT_EQ(U8(GetOSVersionText()), "Win9x 4.10 (Build 2222)  A ");
    EXPECT_TRUE(IsAdministrator());   // no tokens on this family
}

TEST_F(Win9xChild, NarrowQueriesGiveWhatTheWideCallsGive) {
    // The wide calls still answer under Wine's Windows 98; they are the reference.
    wchar_t buffer[MAX_PATH];
    DWORD n = MAX_PATH;
    ASSERT_TRUE(GetComputerNameW(buffer, &n));
    EXPECT_EQ(U8(GetComputerNameText()), U8(win::FromW(buffer)));
    n = MAX_PATH;
    ASSERT_TRUE(GetUserNameW(buffer, &n));
    EXPECT_EQ(U8(GetUserNameText()), U8(win::FromW(buffer)));
    GetWindowsDirectoryW(buffer, MAX_PATH);
    EXPECT_EQ(U8(GetWindowsFolder()), U8(win::FromW(buffer)));
    GetSystemDirectoryW(buffer, MAX_PATH);
    EXPECT_EQ(U8(GetSystemFolder()), U8(win::FromW(buffer)));
    GetTempPathW(MAX_PATH, buffer);
    EXPECT_EQ(U8(GetTempFolder()), U8(win::FromW(buffer)));
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    EXPECT_EQ(U8(GetProgramFileName()), U8(win::FromW(buffer)));

    EXPECT_EQ(U8(GetLocaleName(0x0409)), "English (United States)");
    EXPECT_EQ(U8(GetLocaleName(0x7C7C)), "??? (???" ")");
    EXPECT_GT(GetDriveSpace(GetWindowsFolder()).TotalMB, 0);
}

TEST_F(Win9xChild, FileServicesWorkThroughTheNarrowCalls) {
    ScratchFolder scratch;
    WideString folder = scratch / u"Long Folder Name";
    ForceFolder(folder + u"\\inner");
    WideString file = folder + u"\\inner\\Read Only File.text";
    qorlx_test::WriteFile(file);
    SetFileAttributesW(win::WStr(file), FILE_ATTRIBUTE_READONLY);

    WideString shortFile = ShortPath(file);
    ASSERT_FALSE(shortFile.empty());
    wchar_t longScratch[MAX_PATH];
    GetLongPathNameW(win::WStr(scratch.Path()), longScratch, MAX_PATH);
    EXPECT_EQ(U8(GetLongPath(shortFile)), U8(win::FromW(longScratch) + u"\\Long Folder Name\\inner\\Read Only File.text"));

    DeleteFileForced(file);
    EXPECT_FALSE(qorlx_test::Exists(file));

    Initialize();
    WideString temp = CreateTempFolder();
    qorlx_test::WriteFile(temp + u"inside.txt");
    Finalize();   // the shell's narrow SHFileOperation removes the tree
    EXPECT_FALSE(qorlx_test::Exists(temp));
}

TEST_F(Win9xChild, ShellOpenReportsAMissingAssociationThroughTheNarrowCall) {
    ScratchFolder scratch;
    WideString doc = scratch / u"orphan.qorlxnoassoc";
    qorlx_test::WriteFile(doc);
    ExpectRaises<rtl::EQorGeneralError>([&] { ShellOpen(doc); },
                                        u"There is no application associated with the given file name extension.");
}

// The parent: runs the tests above in a copy of this program that Wine
// reports as Windows 98.
TEST(Win9xFamily, TheNarrowPathsPassUnderWineAsWindows98) {
    if (IsChild()) GTEST_SKIP();
    ScratchFolder scratch;
    WideString childName = u"qorlx_win98_" + rtl::IntToStr(GetCurrentProcessId()) + u".exe";
    WideString child = scratch / childName;
    ASSERT_TRUE(CopyFileW(win::WStr(GetProgramFileName()), win::WStr(child), FALSE));

    const WideString appKey = u"Software\\Wine\\AppDefaults\\" + childName;
    {
        win::TQorRegistry reg;
        reg.RootKey = HKEY_CURRENT_USER;
        ASSERT_TRUE(reg.OpenKey(appKey, true));
        reg.WriteString(u"Version", u"win98");
    }

    SetEnvironmentVariableW(kChildFlag, L"1");
    WideString commandLine = u"\"" + child + u"\" --gtest_filter=Win9xChild.* --gtest_brief=1";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessW(nullptr, win::WBuf(commandLine), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(kChildFlag, nullptr);
    DWORD exitCode = 1;
    if (started) {
        WaitForSingleObject(pi.hProcess, 120000);
        GetExitCodeProcess(pi.hProcess, &exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    {
        win::TQorRegistry reg;
        reg.RootKey = HKEY_CURRENT_USER;
        reg.DeleteKey(appKey);
    }
    ASSERT_TRUE(started) << GetLastError();
    EXPECT_EQ(exitCode, 0u) << "the Windows 98 child failed; its output is above";
}
