// QorLXUtils on the Windows 9x family: the narrow system calls, run in a
// child process that Wine reports as Windows 98, under the 9x emulation (the
// wide calls fail there as they do on Windows 98).
#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <regex>

#include "ChildRun.h"
#include "QorLX/QorLXUtils.h"
#include "QorLXUtilsWinSupport.h"
#include "rtl/StrUtils.h"
#include "win/Files.h"
#include "win/Registry.h"

using namespace QorLXUtils;
using qorlx_test::ExpectRaises;
using qorlx_test::ScratchFolder;
using qorlx_test::U8;
using test_support::HostCalls;

namespace {
const bool kHooks = (win::InstallRuntimeHooks(), true);

using Win9xChild = test_support::Win98ChildTest;

WideString ShortPath(const WideString& path) {
    HostCalls host;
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
    // The wide calls are the reference, let through for the test alone.
    std::optional<HostCalls> host(std::in_place);
    wchar_t buffer[MAX_PATH];
    DWORD n = MAX_PATH;
    ASSERT_TRUE(GetComputerNameW(buffer, &n));
    WideString computer = win::FromW(buffer);
    n = MAX_PATH;
    ASSERT_TRUE(GetUserNameW(buffer, &n));
    WideString user = win::FromW(buffer);
    GetWindowsDirectoryW(buffer, MAX_PATH);
    WideString windows = win::FromW(buffer);
    GetSystemDirectoryW(buffer, MAX_PATH);
    WideString system = win::FromW(buffer);
    GetTempPathW(MAX_PATH, buffer);
    WideString temp = win::FromW(buffer);
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    WideString program = win::FromW(buffer);
    host.reset();

    EXPECT_EQ(U8(GetComputerNameText()), U8(computer));
    EXPECT_EQ(U8(GetUserNameText()), U8(user));
    EXPECT_EQ(U8(GetWindowsFolder()), U8(windows));
    EXPECT_EQ(U8(GetSystemFolder()), U8(system));
    EXPECT_EQ(U8(GetTempFolder()), U8(temp));
    EXPECT_EQ(U8(GetProgramFileName()), U8(program));

    EXPECT_EQ(U8(GetLocaleName(0x0409)), "English (United States)");
    EXPECT_EQ(U8(GetLocaleName(0x7C7C)), "??? (???" ")");
    EXPECT_GT(GetDriveSpace(GetWindowsFolder()).TotalMB, 0);
}

// The locale's sort keys order as the narrow comparison does, so a long
// sorted list made with them is in the comparison's order.
TEST_F(Win9xChild, SortKeysFollowTheNarrowComparison) {
    const WideString texts[] = {u"b", u"B", u"a-b", u"ab", u"Ab", u"co-op", u"coop", u"", u"z", u"10", u"9"};
    for (bool ignoreCase : {true, false})
        for (const WideString& a : texts)
            for (const WideString& b : texts) {
                std::string ka, kb;
                ASSERT_TRUE(rtl::WideSortKey(a, ignoreCase, ka)) << U8(a);
                ASSERT_TRUE(rtl::WideSortKey(b, ignoreCase, kb)) << U8(b);
                int byText = ignoreCase ? rtl::WideCompareText(a, b) : rtl::WideCompareStr(a, b);
                int byKey = ka.compare(kb);
                EXPECT_EQ(byText < 0, byKey < 0) << U8(a) << " / " << U8(b) << (ignoreCase ? " ignoring case" : "");
                EXPECT_EQ(byText == 0, byKey == 0) << U8(a) << " / " << U8(b) << (ignoreCase ? " ignoring case" : "");
            }
    std::string refused;
    for (const std::string& name : test_support::RefusedCalls()) refused += " " + name;
    EXPECT_EQ(refused.find("LCMapString"), std::string::npos) << refused;
}

TEST_F(Win9xChild, FileServicesWorkThroughTheNarrowCalls) {
    ScratchFolder scratch;
    WideString folder = scratch / u"Long Folder Name";
    ForceFolder(folder + u"\\inner");
    WideString file = folder + u"\\inner\\Read Only File.text";
    qorlx_test::WriteFile(file);
    wchar_t longScratch[MAX_PATH];
    {
        HostCalls host;   // the test's own set-up and reference
        SetFileAttributesW(win::WStr(file), FILE_ATTRIBUTE_READONLY);
        GetLongPathNameW(win::WStr(scratch.Path()), longScratch, MAX_PATH);
    }

    WideString shortFile = ShortPath(file);
    ASSERT_FALSE(shortFile.empty());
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
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Win98 = true;
    EXPECT_EQ(test_support::Run(u"Win9xChild.*", options), 0u) << "the Windows 98 child failed; its output is above";
}
