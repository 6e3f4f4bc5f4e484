// Paths, folders, files, temporary folders and names, shell operations, the
// cursor stack and the keyboard test of QorLXUtils under Wine.
#include <windows.h>
#include <shellapi.h>

#include <regex>
#include <vector>

#include "QorLX/QorLXUtils.h"
#include "QorLXUtilsWinSupport.h"
#include "win/Files.h"
#include "win/Screen.h"
#include "win/Shell.h"

using namespace QorLXUtils;
using qorlx_test::ExpectRaises;
using qorlx_test::Exists;
using qorlx_test::ScratchFolder;
using qorlx_test::U8;

namespace {
const bool kHooks = (win::InstallRuntimeHooks(), true);

WideString ShortPath(const WideString& path) {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetShortPathNameW(win::WStr(path), buffer, MAX_PATH);
    return n ? win::FromW(buffer, n) : WideString();
}
} // namespace

// --- Path helpers ---------------------------------------------------------------

TEST(PathHelpers, TrailingBackslashIsAddedOrRemovedOnce) {
    struct Case {
        const char16_t* path;
        const char16_t* added;
        const char16_t* removed;
    } cases[] = {
        {u"", u"\\", u""},
        {u"\\", u"\\", u""},
        {u"C:\\Temp", u"C:\\Temp\\", u"C:\\Temp"},
        {u"C:\\Temp\\", u"C:\\Temp\\", u"C:\\Temp"},
        {u"C:\\Temp\\\\", u"C:\\Temp\\\\", u"C:\\Temp\\"},   // only one is taken off
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U8(AddTrailingBackslash(c.path)), U8(c.added)) << U8(c.path);
        EXPECT_EQ(U8(RemoveTrailingBackslash(c.path)), U8(c.removed)) << U8(c.path);
    }
}

TEST(PathHelpers, FileNameWithoutExtTakesTheNameAfterTheLastBackslashOrColon) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
    } cases[] = {
        {u"C:\\Temp\\report.txt", u"report"},
        {u"C:archive.tar.gz", u"archive.tar"},     // only the last extension goes
        {u"C:\\dotted.folder\\plain", u"plain"},   // a dot in the folder is not an extension
        {u"name", u"name"},
        {u"C:\\Temp\\.hidden", u""},
        {u"C:\\Temp\\", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(U8(FileNameWithoutExt(c.path)), U8(c.name)) << U8(c.path);
}

// --- Folders and files -----------------------------------------------------------

TEST(ForceFolder, CreatesEveryMissingParentAndAcceptsAnExistingFolder) {
    ScratchFolder scratch;
    WideString deep = scratch / u"one\\two\\three";
    ForceFolder(deep + u"\\");
    EXPECT_TRUE(win::DirectoryExists(deep));
    ForceFolder(deep);   // existing: nothing to do
    ForceFolder(u"C:");  // shorter than three characters
}

TEST(ForceFolder, AnEmptyPathIsAnError) {
    ExpectRaises<rtl::EQorGeneralError>([] { ForceFolder(u""); }, u"Unable to create directory");
}

TEST(ForceFolder, AFolderThatCannotBeCreatedRaisesAndLeavesNothingBehind) {
    ScratchFolder scratch;
    qorlx_test::WriteFile(scratch / u"file");
    // Below an existing file no folder can exist.
    WideString belowFile = scratch / u"file\\sub";
    ExpectRaises<rtl::EQorGeneralError>([&] { ForceFolder(belowFile); }, u"Could not create " + belowFile);

    // Two levels are made before the third fails on a name Windows refuses:
    // both are removed again.
    WideString bad = scratch / u"new1\\new2\\bad*name";
    ExpectRaises<rtl::EQorGeneralError>([&] { ForceFolder(bad); }, u"Could not create " + bad);
    EXPECT_FALSE(Exists(scratch / u"new1"));
}

TEST(ClearReadOnly, RemovesTheAttributeOfFilesAndFoldersAndIgnoresMissingOnes) {
    ScratchFolder scratch;
    WideString file = scratch / u"ro.txt", folder = scratch / u"ro-folder";
    qorlx_test::WriteFile(file);
    CreateDirectoryW(win::WStr(folder), nullptr);
    SetFileAttributesW(win::WStr(file), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    SetFileAttributesW(win::WStr(folder), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);

    ClearReadOnly(file);
    ClearReadOnly(folder);
    EXPECT_FALSE(GetFileAttributesW(win::WStr(file)) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(GetFileAttributesW(win::WStr(file)) & FILE_ATTRIBUTE_ARCHIVE);   // the other bits stay
    EXPECT_FALSE(GetFileAttributesW(win::WStr(folder)) & FILE_ATTRIBUTE_READONLY);
    ClearReadOnly(scratch / u"missing");
}

TEST(DeleteFileForced, DeletesAReadOnlyFile) {
    ScratchFolder scratch;
    WideString file = scratch / u"locked.txt";
    qorlx_test::WriteFile(file);
    ASSERT_TRUE(SetFileAttributesW(win::WStr(file), FILE_ATTRIBUTE_READONLY));
    ASSERT_FALSE(DeleteFileW(win::WStr(file)));   // the plain delete refuses it
    DeleteFileForced(file);
    EXPECT_FALSE(Exists(file));
}

TEST(DeleteFileForced, AMissingFileRaisesTheSystemError) {
    ScratchFolder scratch;
    try {
        DeleteFileForced(scratch / u"missing.txt");
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::EOSError& e) {
        EXPECT_EQ(e.ErrorCode, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        EXPECT_TRUE(rtl::StartsWith(e.Message(), u"System Error.  Code: 2.\r\n")) << U8(e.Message());
    }
}

TEST(CheckFileExists, RaisesAGeneralErrorForAMissingFileOrAFolder) {
    ScratchFolder scratch;
    WideString file = scratch / u"here.txt";
    qorlx_test::WriteFile(file);
    CheckFileExists(file);
    for (const WideString& name : {scratch / u"gone.txt", scratch.Path()}) {
        try {
            CheckFileExists(name);
            ADD_FAILURE() << "nothing raised for " << U8(name);
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.ClassName(), "Exception");
            EXPECT_EQ(U8(e.Message()), U8(u"Internal Error: File does not exist: " + name));
        }
    }
}

// --- Long paths -------------------------------------------------------------------

class LongPath : public ::testing::Test {
protected:
    void SetUp() override {
        // Wine makes 8.3 names on request; its short form of a long name is a
        // hash (e.g. "LO~XY12Z"), not the "LONGFO~1" of a FAT volume.
        folder = scratch / u"Long Folder Name";
        file = folder + u"\\Another Long File.text";
        CreateDirectoryW(win::WStr(folder), nullptr);
        qorlx_test::WriteFile(file);
        longScratch = GetLongPathNameW(win::WStr(scratch.Path()), buffer, MAX_PATH) ? win::FromW(buffer) : scratch.Path();
    }
    ScratchFolder scratch;
    WideString folder, file, longScratch;
    wchar_t buffer[MAX_PATH];
};

TEST_F(LongPath, OfAShortPathIsTheLongPathAsStoredOnDisk) {
    WideString shortFile = ShortPath(file);
    ASSERT_FALSE(shortFile.empty());
    ASSERT_NE(U8(shortFile), U8(file)) << "no 8.3 name was made";
    EXPECT_EQ(U8(GetLongPath(shortFile)), U8(longScratch + u"\\Long Folder Name\\Another Long File.text"));
}

TEST_F(LongPath, KeepsALastElementThatDoesNotExistAsWritten) {
    WideString shortFolder = ShortPath(folder);
    ASSERT_FALSE(shortFolder.empty());
    EXPECT_EQ(U8(GetLongPath(shortFolder + u"\\Not There.TXT")), U8(longScratch + u"\\Long Folder Name\\Not There.TXT"));
}

TEST_F(LongPath, FollowsTheCaseOnDiskAndExpandsRelativePaths) {
    EXPECT_EQ(U8(GetLongPath(rtl::UpperCaseAscii(file))), U8(longScratch + u"\\Long Folder Name\\Another Long File.text"));
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(win::WStr(folder));
    WideString relative = GetLongPath(u"another long file.TEXT");
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(U8(relative), U8(longScratch + u"\\Long Folder Name\\Another Long File.text"));
}

TEST(GetLongPathOfEdges, EmptyTextAndDriveRoots) {
    EXPECT_EQ(U8(GetLongPath(u"")), "");
    EXPECT_EQ(U8(GetLongPath(u"C:\\")), "C:\\");
    EXPECT_EQ(U8(GetLongPath(u"c:\\")), "c:\\");
    // A network share is taken as written; below it the search goes on.
    EXPECT_EQ(U8(GetLongPath(u"\\\\server\\share")), "\\\\server\\share");
}

// --- Temporary folders and names ------------------------------------------------------

class TempFiles : public ::testing::Test {
protected:
    void SetUp() override { Initialize(); }
    void TearDown() override { Finalize(); }
};

TEST_F(TempFiles, FoldersAndFilesInThemAreGoneAfterShutDown) {
    WideString a = CreateTempFolder(), b = CreateTempFolder();
    EXPECT_NE(U8(a), U8(b));
    for (const WideString& f : {a, b}) {
        EXPECT_TRUE(rtl::StartsWith(f, GetTempFolder() + u"Temp")) << U8(f);
        EXPECT_EQ(f.back(), u'\\');
        EXPECT_TRUE(win::DirectoryExists(f));
        EXPECT_TRUE(std::regex_match(U8(f.substr(GetTempFolder().size())), std::regex(R"(Temp-?\d+\\)"))) << U8(f);
    }
    qorlx_test::WriteFile(a + u"report.txt");
    CreateDirectoryW(win::WStr(a + u"sub"), nullptr);
    qorlx_test::WriteFile(a + u"sub\\deeper.txt");
    SetFileAttributesW(win::WStr(a + u"sub\\deeper.txt"), FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(GarbageCollectedFolderList->Count(), 2);

    Finalize();
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_EQ(GarbageCollectedFolderList, nullptr);
}

TEST_F(TempFiles, ATempFileNameIsNewAndItsFileIsDeletedAtShutDown) {
    WideString name = CreateTempFileName(u".txt");
    std::string tail = U8(name.substr(GetTempFolder().size()));
    EXPECT_TRUE(std::regex_match(tail, std::regex(R"(tmp-[0-9A-F]{1,4}\.txt)"))) << tail;
    EXPECT_FALSE(Exists(name));   // only the name is handed out
    EXPECT_EQ(GarbageCollectedFileList->IndexOf(name), 0);

    WideString unused = CreateTempFileName(u".log");   // never created: skipped quietly
    qorlx_test::WriteFile(name);
    Finalize();
    EXPECT_FALSE(Exists(name));
    EXPECT_FALSE(Exists(unused));
}

TEST_F(TempFiles, AFolderSomeoneElseDeletedIsSkippedAndDropped) {
    WideString a = CreateTempFolder(), b = CreateTempFolder();
    qorlx_test::RemoveTree(RemoveTrailingBackslash(a));
    ASSERT_FALSE(Exists(a));
    DeleteTempFolder(a);
    EXPECT_EQ(GarbageCollectedFolderList->Count(), 1);
    EXPECT_EQ(U8((*GarbageCollectedFolderList)[0]), U8(b));
    DeleteTempFolder(a);   // no longer listed: still no error

    qorlx_test::RemoveTree(RemoveTrailingBackslash(b));
    EXPECT_NO_THROW(Finalize());
}

TEST_F(TempFiles, ShutDownNeverRaisesEvenWhenAFileIsHeldOpen) {
    WideString folder = CreateTempFolder();
    WideString held = folder + u"held.txt";
    WideString name = CreateTempFileName(u".txt");
    qorlx_test::WriteFile(held);
    qorlx_test::WriteFile(name);
    HANDLE h1 = CreateFileW(win::WStr(held), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE h2 = CreateFileW(win::WStr(name), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h1, INVALID_HANDLE_VALUE);
    EXPECT_NO_THROW(Finalize());
    CloseHandle(h1);
    CloseHandle(h2);
    qorlx_test::RemoveTree(RemoveTrailingBackslash(folder));
    DeleteFileW(win::WStr(name));
}

TEST_F(TempFiles, MakeTempFileNameCreatesTheFolderButNotTheFile) {
    ScratchFolder scratch;
    WideString folder = scratch / u"made\\here";
    WideString name = MakeTempFileName(u".dat", folder, u"pre");
    EXPECT_TRUE(win::DirectoryExists(folder));
    EXPECT_TRUE(std::regex_match(U8(name.substr(folder.size())), std::regex(R"(\\pre-[0-9A-F]{1,4}\.dat)"))) << U8(name);
    EXPECT_FALSE(Exists(name));
    EXPECT_EQ(GarbageCollectedFileList->Count(), 0);   // not registered
    // The temporary-folder stand-in is matched exactly; in another case it is
    // taken as a folder name, one that Windows refuses.
    EXPECT_TRUE(rtl::StartsWith(MakeTempFileName(u"", u"**WideGetTempPath**", u"x"), GetTempFolder() + u"x-"));
    ExpectRaises<rtl::EQorGeneralError>([] { MakeTempFileName(u"", u"**widegettemppath**", u"x"); },
                                        u"Could not create **widegettemppath**\\");
}

TEST_F(TempFiles, ATempFolderThatCannotBeCreatedRaisesAndIsNotListed) {
    ScratchFolder scratch;
    qorlx_test::WriteFile(scratch / u"file");
    // GetTempPath follows TMP; below a file no folder can be made.
    wchar_t saved[MAX_PATH];
    DWORD had = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", win::WStr(scratch / u"file\\below"));
    try {
        CreateTempFolder();
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::EQorGeneralError& e) {
        EXPECT_TRUE(std::regex_match(U8(e.Message()), std::regex(R"(Could not create .*\\file\\below\\Temp-?\d+\\)")))
            << U8(e.Message());
    }
    SetEnvironmentVariableW(L"TMP", had ? saved : nullptr);
    EXPECT_EQ(GarbageCollectedFolderList->Count(), 0);
}

TEST(TempFilesWithoutTheUnit, UsingAListThatDoesNotExistIsAnInternalError) {
    ASSERT_EQ(GarbageCollectedFolderList, nullptr);
    WideString before = GetTempFolder();
    ExpectRaises<rtl::EQorInternalError>([] { CreateTempFolder(); },
                                         u"Internal Error: GarbageCollectedFolderList not assigned.");
    ExpectRaises<rtl::EQorInternalError>([] { CreateTempFileName(u".txt"); },
                                         u"Internal Error: GarbageCollectedFileList not assigned.");
    ExpectRaises<rtl::EQorInternalError>([] { DeleteTempFiles(); },
                                         u"Internal Error: GarbageCollectedFileList not assigned.");
    EXPECT_NO_THROW(Finalize());
}

// --- Shell operations -----------------------------------------------------------------

TEST(ShellDeleteFolder, DeletesATreeWithATrailingBackslashOrWithout) {
    ScratchFolder scratch;
    for (const WideString& suffix : {WideString(u"\\"), WideString()}) {
        WideString tree = scratch / u"tree";
        CreateDirectoryW(win::WStr(tree), nullptr);
        CreateDirectoryW(win::WStr(tree + u"\\inner"), nullptr);
        qorlx_test::WriteFile(tree + u"\\inner\\file.txt");
        ShellDeleteFolder(tree + suffix, FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT, u"");
        EXPECT_FALSE(Exists(tree)) << U8(suffix);
    }
}

TEST(ShellFileOperation, AFailureIsTheSilentAbort) {
    ScratchFolder scratch;
    ExpectRaises<rtl::EAbort>(
        [&] { ShellFileOperation(nullptr, FO_DELETE, scratch / u"missing", u"", FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT, u""); },
        u"Operation aborted");
}

TEST(ShellOpen, OfAFileTypeWithNoProgramSaysSoAndForPrintSaysNotPrintable) {
    ScratchFolder scratch;
    WideString doc = scratch / u"orphan.qorlxnoassoc";
    qorlx_test::WriteFile(doc);
    ExpectRaises<rtl::EQorGeneralError>([&] { ShellOpen(doc); },
                                        u"There is no application associated with the given file name extension.");
    ExpectRaises<rtl::EQorGeneralError>([&] { ShellExecuteChecked(nullptr, u"print", doc, u"", u"", SW_SHOWNORMAL); },
                                        u"The specified file is not printable.");
}

TEST(ShellOpen, OfAMissingFileSaysTheFileWasNotFound) {
    ScratchFolder scratch;
    ExpectRaises<rtl::EQorGeneralError>([&] { ShellOpen(scratch / u"absent.txt"); }, u"The specified file was not found.");
}

namespace {
intptr_t g_fakeCode = 0;
WideString g_fakeOperation;
intptr_t FakeShellExecute(HWND, const WideString& operation, const WideString&, const WideString&, const WideString&,
                          int) {
    g_fakeOperation = operation;
    return g_fakeCode;
}

class FakeShell : public ::testing::Test {
protected:
    void SetUp() override { previous = win::SetShellExecuteHandler(&FakeShellExecute); }
    void TearDown() override { win::SetShellExecuteHandler(previous); }
    win::ShellExecuteHandler previous = nullptr;
};
} // namespace

TEST_F(FakeShell, EachKnownResultCodeGivesItsMessage) {
    struct Case {
        intptr_t code;
        const char16_t* operation;
        const char16_t* text;
    } cases[] = {
        {0, u"open", u"The operating system is out of memory or resources."},
        {2, u"open", u"The specified file was not found."},
        {3, u"open", u"The specified path was not found."},
        {5, u"open", u"The operating system denied access to the specified file."},
        {8, u"open", u"There was not enough memory to complete the operation."},
        {11, u"open", u"The .exe file is invalid (non-Microsoft Win32\u00AE .exe or error in .exe image)."},
        {26, u"open", u"A sharing violation occurred."},
        {27, u"open", u"The file name association is incomplete or invalid."},
        {28, u"open", u"The DDE transaction could not be completed because the request timed out."},
        {29, u"open", u"The DDE transaction failed."},
        {30, u"open", u"The Dynamic Data Exchange (DDE) transaction could not be completed because other DDE "
                      u"transactions were being processed."},
        {31, u"open", u"There is no application associated with the given file name extension."},
        {31, u"PRINT", u"The specified file is not printable."},   // the operation is matched without case
        {31, u"printto", u"There is no application associated with the given file name extension."},
        {32, u"open", u"The specified dynamic-link library (DLL) was not found."},
    };
    for (const Case& c : cases) {
        g_fakeCode = c.code;
        ExpectRaises<rtl::EQorGeneralError>([&] { ShellExecuteChecked(nullptr, c.operation, u"doc.xyz", u"", u"", 1); },
                                            c.text);
    }
}

TEST_F(FakeShell, AnUnknownCodeIsAnInternalErrorNamingCodeAndFile) {
    for (intptr_t code : {1, 4, 12, 25}) {
        g_fakeCode = code;
        ExpectRaises<rtl::EQorInternalError>(
            [&] { ShellOpen(u"C:\\docs\\a 100% file.txt"); },
            rtl::W("Internal Error: ShellExecute() returned code " + std::to_string(code) +
                   " for \"C:\\docs\\a 100% file.txt\"."));
    }
    EXPECT_EQ(U8(g_fakeOperation), "open");
}

TEST_F(FakeShell, ACodeAboveThirtyTwoIsSuccess) {
    g_fakeCode = 33;
    EXPECT_NO_THROW(ShellOpen(u"doc.txt"));
    g_fakeCode = 42;
    EXPECT_NO_THROW(ShellExecuteChecked(nullptr, u"print", u"doc.txt", u"", u"", 1));
}

// --- Cursor stack and keyboard ----------------------------------------------------------

class CursorStack : public ::testing::Test {
protected:
    void SetUp() override {
        Initialize();
        win::Screen().SetCursor(win::crDefault);
    }
    void TearDown() override { Finalize(); }
};

TEST_F(CursorStack, PushShowsTheCursorAndPopShowsThePreviousOne) {
    PushCursor(win::crHourGlass);
    EXPECT_EQ(win::Screen().Cursor(), win::crHourGlass);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    PushCursor(win::crIBeam);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
    PopCursor();
    EXPECT_EQ(win::Screen().Cursor(), win::crHourGlass);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    PopCursor();
    EXPECT_EQ(win::Screen().Cursor(), win::crDefault);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(CursorStack, PoppingMoreThanWasPushedGivesTheDefaultCursor) {
    win::Screen().SetCursor(win::crHandPoint);
    PopCursor();
    EXPECT_EQ(win::Screen().Cursor(), win::crDefault);
    PushCursor(win::crHourGlass);
    PopCursor();
    PopCursor();
    EXPECT_EQ(win::Screen().Cursor(), win::crDefault);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST(IsKeyDown, FollowsAKeyPressedAndReleased) {
    // F24 is on no keyboard, so no person's typing interferes.
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_F24;
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    bool down = IsKeyDown(VK_F24);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
    EXPECT_TRUE(down);
    EXPECT_FALSE(IsKeyDown(VK_F24));
}
