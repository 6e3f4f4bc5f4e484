// System information of QorLXUtils under Wine: platform and OS text, names,
// locales, code pages, folders, drive figures, the administrator check.
#include <climits>
#include <regex>

#include "QorLX/QorLXUtils.h"
#include "QorLXUtilsWinSupport.h"
#include "win/Files.h"

using namespace QorLXUtils;
using qorlx_test::U8;

namespace {
const bool kHooks = (win::InstallRuntimeHooks(), true);
}

TEST(PlatformName, NamesTheThreeKnownPlatformsAndPrintsAnyOtherNumber) {
    struct Case {
        int id;
        const char* name;
    } cases[] = {
        {0, "Win32s"}, {1, "Win9x"}, {2, "NT"},
        {3, "3"},     // an identifier newer than the three known ones
        {-1, "-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(U8(GetPlatformName(c.id)), c.name) << c.id;
}

TEST(OSVersionText, OnTheNTFamilyGivesPlatformVersionBuildAndServicePack) {
    OSVERSIONINFOW raw{};
    raw.dwOSVersionInfoSize = sizeof raw;
    ASSERT_TRUE(GetVersionExW(&raw));
    ASSERT_EQ(raw.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));

    std::string text = U8(GetOSVersionText());
    std::string expected = "NT " + std::to_string(raw.dwMajorVersion) + "." + std::to_string(raw.dwMinorVersion) +
                           " (Build " + std::to_string(raw.dwBuildNumber) + ") " +
                           U8(win::FromW(raw.szCSDVersion));
    EXPECT_EQ(text, expected);
    // Without a service pack the text still ends with the separating space.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(NT \d+\.\d+ \(Build \d+\) .*)"))) << text;
}

TEST(CodePageName, GivesTheISONameOfTheEightWindowsCodePages) {
    struct Case {
        unsigned cp;
        const char* name;
    } cases[] = {
        {1250, "ISO 8859-2,  Latin 2 (Central Europe)"},
        {1251, "ISO 8859-5,  Cyrillic (Slavic)"},
        {1252, "ISO 8859-1,  Latin 1 (ANSI)"},
        {1253, "ISO 8859-7,  Greek"},
        {1254, "ISO 8859-9,  Latin 5 (Turkish)"},
        {1255, "ISO 8859-8,  Hebrew"},
        {1256, "ISO 8859-6,  Arabic"},
        {1257, "ISO 8859-4,  Scandinavia and Baltic Rim"},
        {874, "(Unknown ISO equivalent)"},    // Thai: a Windows code page without an entry
        {1249, "(Unknown ISO equivalent)"},   // just below the table
        {1258, "(Unknown ISO equivalent)"},   // just above it
        {0, "(Unknown ISO equivalent)"},
    };
    for (const Case& c : cases) EXPECT_EQ(U8(GetCodePageName(c.cp)), c.name) << c.cp;
}

TEST(LocaleName, GivesEnglishLanguageAndCountry) {
    EXPECT_EQ(U8(GetLocaleName(0x0409)), "English (United States)");
    EXPECT_EQ(U8(GetLocaleName(0x0407)), "German (Germany)");
}

TEST(LocaleName, OfALocaleWindowsDoesNotKnowIsQuestionMarks) {
    EXPECT_EQ(U8(GetLocaleName(0x7C7C)), "??? (???" ")");
    // An information type the system has no answer for.
    EXPECT_EQ(U8(GetLocaleText(0x0409, 0x7FFF)), "???");
}

TEST(LocaleText, GivesTheItemWithoutItsTerminator) {
    EXPECT_EQ(U8(GetLocaleText(0x0409, LOCALE_SENGLANGUAGE)), "English");
    EXPECT_EQ(U8(GetLocaleText(0x0409, LOCALE_IDEFAULTANSICODEPAGE)), "1252");
    EXPECT_FALSE(GetSortOrderName().empty());
}

TEST(Names, ComputerAndUserNameAreThoseWindowsReports) {
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &n));
    EXPECT_EQ(U8(GetComputerNameText()), U8(win::FromW(computer)));
    EXPECT_FALSE(GetComputerNameText().empty());

    wchar_t user[256];
    n = 256;
    ASSERT_TRUE(GetUserNameW(user, &n));
    EXPECT_EQ(U8(GetUserNameText()), U8(win::FromW(user)));
}

TEST(Folders, AreAsWindowsGivesThemWithoutAddingOrRemovingABackslash) {
    WideString windows = GetWindowsFolder(), system = GetSystemFolder(), temp = GetTempFolder();
    EXPECT_TRUE(win::DirectoryExists(windows)) << U8(windows);
    EXPECT_TRUE(win::DirectoryExists(system)) << U8(system);
    EXPECT_TRUE(win::DirectoryExists(temp)) << U8(temp);
    EXPECT_NE(windows.back(), u'\\');
    EXPECT_NE(system.back(), u'\\');
    EXPECT_EQ(temp.back(), u'\\');
    EXPECT_TRUE(rtl::StartsWith(system, windows + u"\\")) << U8(system);
}

TEST(ProgramFileName, IsTheFullPathOfTheRunningTest) {
    WideString name = GetProgramFileName();
    EXPECT_TRUE(win::FileExists(name)) << U8(name);
    EXPECT_EQ(name.find(u":\\"), 1u) << U8(name);
    EXPECT_TRUE(rtl::EndsWith(rtl::LowerCaseAscii(name), u"\\qorlx_win_tests.exe")) << U8(name);
}

TEST(DriveSpaceMB, MultipliesAndDividesByOneMegabyteDroppingTheRemainder) {
    struct Case {
        int64_t count, f1, f2, mb;
    } cases[] = {
        {0, 8, 512, 0},
        {256, 8, 512, 1},                         // exactly 1 MB
        {255, 8, 512, 0},                         // just under: the remainder is dropped
        {1048575, 1, 1, 0},
        {3000000, 8, 512, 11718},                 // 12,288,000,000 bytes: beyond 32 bits
        {-256, 8, 512, -1},                       // signed arithmetic
        {INT64_MAX / 4096, 8, 512, (INT64_MAX / 4096) * 4096 / 1048576},   // the largest that fits
    };
    for (const Case& c : cases) EXPECT_EQ(DriveSpaceMB(c.count, c.f1, c.f2), c.mb) << c.count;
}

TEST(DriveSpaceMB, AProductBeyondSixtyFourBitsIsAnOverflowError) {
    struct Case {
        int64_t count, f1, f2;
    } cases[] = {
        {INT64_MAX / 4096 + 1, 8, 512},   // one cluster more than fits
        {int64_t(1) << 32, int64_t(1) << 32, 1},   // the first product overflows
        {int64_t(1) << 31, int64_t(1) << 31, 4},   // the second product overflows
        {INT64_MIN, -1, 1},
    };
    for (const Case& c : cases)
        qorlx_test::ExpectRaises<rtl::EIntOverflow>([&] { DriveSpaceMB(c.count, c.f1, c.f2); }, u"Integer overflow");
}

TEST(ExtractDrive, TakesTheDriveLetterOrServerAndShare) {
    struct Case {
        const char16_t* path;
        const char16_t* drive;
    } cases[] = {
        {u"C:\\Windows", u"C:"},
        {u"c:", u"c:"},
        {u"\\\\server\\share\\folder\\file", u"\\\\server\\share"},
        {u"\\\\server\\share", u"\\\\server\\share"},
        {u"\\\\server", u"\\\\server"},
        {u"\\folder", u""},
        {u"relative", u""},
        {u"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(U8(ExtractDrive(c.path)), U8(c.drive)) << U8(c.path);
}

TEST(DriveSpace, OfTheWindowsDriveIsWhatWindowsReports) {
    ULARGE_INTEGER freeToCaller, total, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &freeToCaller, &total, &totalFree));
    TDriveSpace space = GetDriveSpace(GetWindowsFolder());
    EXPECT_GT(space.TotalMB, 0);
    EXPECT_LE(space.FreeMB, space.TotalMB);
    // GetDiskFreeSpace caps its cluster counts on large disks, so the figures
    // are at most what the 64-bit call reports.
    EXPECT_LE(space.TotalMB, static_cast<int64_t>(total.QuadPart >> 20));
}

TEST(DriveSpace, OfADriveWindowsCannotReadIsZero) {
    DWORD drives = GetLogicalDrives();
    char16_t letter = 0;
    for (char16_t c = u'Z'; c >= u'D'; --c)
        if (!(drives & (1u << (c - u'A')))) {
            letter = c;
            break;
        }
    ASSERT_NE(letter, 0);
    TDriveSpace space = GetDriveSpace(WideString(1, letter) + u":\\nothing");
    EXPECT_EQ(space.TotalMB, 0);
    EXPECT_EQ(space.FreeMB, 0);
}

// Wine gives every user a token that lists the built-in Administrators group.
TEST(IsAdministrator, IsTrueForWinesUser) { EXPECT_TRUE(IsAdministrator()); }

TEST(IsAdministrator, IsFalseWhenTheThreadsTokenCannotBeRead) {
    // A thread that impersonates at the anonymous level holds a token that
    // cannot be opened (ERROR_CANT_OPEN_ANONYMOUS): its groups cannot be
    // read, so the answer is False although the process is an administrator.
    HANDLE process = nullptr, anonymous = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process));
    ASSERT_TRUE(DuplicateToken(process, SecurityAnonymous, &anonymous));
    CloseHandle(process);
    ASSERT_TRUE(SetThreadToken(nullptr, anonymous));
    HANDLE opened = nullptr;
    SetLastError(0xdeadbeef);
    bool canOpen = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &opened);
    DWORD error = GetLastError();
    if (opened) CloseHandle(opened);
    bool answer = IsAdministrator();
    RevertToSelf();
    CloseHandle(anonymous);
    EXPECT_TRUE(IsAdministrator());
    if (canOpen) GTEST_SKIP() << "this system opens an anonymous-level token";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_CANT_OPEN_ANONYMOUS));
    EXPECT_FALSE(answer);
}

TEST(IsAdministrator, AThreadThatImpersonatesIsJudgedByItsOwnToken) {
    // A thread impersonating the anonymous logon holds a token without the
    // Administrators group, while the process's token still has it.
    // Wine deviation: Wine 8 has no anonymous token (ImpersonateAnonymousToken
    // fails), so this case runs on Windows only.
    if (!ImpersonateAnonymousToken(GetCurrentThread())) GTEST_SKIP() << "no anonymous token here";
    HANDLE token = nullptr;
    bool ownToken = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
    if (token) CloseHandle(token);
    bool answer = IsAdministrator();
    RevertToSelf();
    if (!ownToken) GTEST_SKIP() << "Wine does not give the impersonating thread a token";
    EXPECT_FALSE(answer);
    EXPECT_TRUE(IsAdministrator());
}
