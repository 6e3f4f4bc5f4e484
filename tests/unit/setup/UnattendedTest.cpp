// The switches of an unattended run and the run log that /log writes.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "MarrowindCommandLine.h"
#include "MarrowindRunLog.h"
#include "QorLX/QorLXUtils.h"
#include "win/WinApi.h"

namespace {

using rtl::WideString;
using MarrowindCommandLine::ParseArguments;
using MarrowindCommandLine::TOptions;

TEST(CommandLineOptions, SwitchesAndTheirErrors) {
    const struct {
        std::vector<WideString> args;
        bool quiet, help;
        const char16_t* log;
        const char16_t* error;
    } cases[] = {
        {{}, false, false, u"", u""},                                                        // no arguments: the run as ever
        {{u"/quiet"}, true, false, u"", u""},
        {{u"-Q", u"/LOG", u"C:\\a b\\run.log"}, true, false, u"C:\\a b\\run.log", u""},      // either prefix, any case
        {{u"/Log:C:\\a b\\run.log", u"/q"}, true, false, u"C:\\a b\\run.log", u""},
        {{u"/log", u"/logs/run.log"}, false, false, u"/logs/run.log", u""},                 // a path, not a switch of ours
        {{u"/?"}, false, true, u"", u""},
        {{u"-help", u"/quiet"}, true, true, u"", u""},
        {{u"/quiet", u"/bogus", u"/log:x.log"}, true, false, u"x.log", u"Unknown switch: /bogus"},   // read on after the error
        {{u"install"}, false, false, u"", u"Unexpected argument: install"},
        {{u"/log"}, false, false, u"", u"The switch /log needs a file name."},
        {{u"/log", u"/q"}, true, false, u"", u"The switch /log needs a file name."},
        {{u"/LOG:"}, false, false, u"", u"The switch /LOG: needs a file name."},
        {{u"/log", u""}, false, false, u"", u"The switch /log needs a file name."},
        {{u"/log:a.log", u"/log", u"b.log"}, false, false, u"a.log", u"The log file is named more than once."},
        {{u"/quiet", u"/"}, true, false, u"", u"Unexpected argument: /"},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& a : c.args) trace += "[" + rtl::ToUtf8(a) + "]";
        SCOPED_TRACE(trace);
        TOptions o = ParseArguments(c.args);
        EXPECT_EQ(o.Quiet, c.quiet);
        EXPECT_EQ(o.Help, c.help);
        EXPECT_EQ(rtl::ToUtf8(o.LogFile), rtl::ToUtf8(c.log));
        EXPECT_EQ(rtl::ToUtf8(o.Error), rtl::ToUtf8(c.error));
    }
}

std::string ReadAll(const WideString& path) {
    std::ifstream in(rtl::ToUtf8(path), std::ios::binary);   // ASCII temporary paths only
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RunLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::InstallRuntimeHooks();
        folder = QorLXUtils::AddTrailingBackslash(QorLXUtils::GetTempFolder()) + u"runlogtest\\";
        CreateDirectoryW(win::WStr(folder), nullptr);
        file = folder + u"run.log";
        DeleteFileW(win::WStr(file));
    }
    void TearDown() override {
        MarrowindRunLog::Close();
        DeleteFileW(win::WStr(file));
        RemoveDirectoryW(win::WStr(folder));
    }
    WideString folder, file;
};

TEST_F(RunLogTest, ANewFileStartsWithTheMarkAndEachEntryIsStampedUtf8) {
    MarrowindRunLog::Open(file);
    EXPECT_TRUE(MarrowindRunLog::Active());
    EXPECT_EQ(GetFileAttributesW(win::WStr(file)), INVALID_FILE_ATTRIBUTES) << "nothing is written before the first entry";
    MarrowindRunLog::Add(u"Written C:\\Windows\\system32\\sqldmo.dll, version 1998.11.13.0");
    MarrowindRunLog::Add(u"Failed: Cannot create file \u00E9\u65E5.dll\r\n\r\nPlease close all programs.");
    MarrowindRunLog::AddBlock(u"Error report:\nline one\r\n");
    const std::string text = ReadAll(file);
    const std::string stamp = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  ";
    const std::regex expected("\xEF\xBB\xBF" + stamp + "Written C:\\\\Windows\\\\system32\\\\sqldmo\\.dll, version 1998\\.11\\.13\\.0\r\n" +
                              stamp + "Failed: Cannot create file \xC3\xA9\xE6\x97\xA5\\.dll\r\n"
                              "\r\n"
                              "                     Please close all programs\\.\r\n"
                              "Error report:\r\nline one\r\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(RunLogTest, AnExistingLogIsAppendedToWithoutASecondMark) {
    {
        std::ofstream out(rtl::ToUtf8(file), std::ios::binary);
        out << "\xEF\xBB\xBF" "earlier run\r\n";
    }
    MarrowindRunLog::Open(file);
    MarrowindRunLog::AddBlock(u"this run");
    EXPECT_EQ(ReadAll(file), "\xEF\xBB\xBF" "earlier run\r\nthis run\r\n");
}

TEST_F(RunLogTest, ALogThatCannotBeWrittenIsGivenUpAndSaysWhy) {
    const WideString missing = folder + u"missing\\run.log";
    MarrowindRunLog::Open(missing);
    MarrowindRunLog::Add(u"first");
    EXPECT_FALSE(MarrowindRunLog::Active());
    const std::string failure = rtl::ToUtf8(MarrowindRunLog::WriteFailure());
    EXPECT_EQ(failure.rfind("The log file " + rtl::ToUtf8(missing) + " could not be written: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("(code 3)"), std::string::npos) << failure;   // ERROR_PATH_NOT_FOUND
    // Once given up, the log stays silent even where it could be written now.
    CreateDirectoryW(win::WStr(folder + u"missing"), nullptr);
    MarrowindRunLog::Add(u"second");
    MarrowindRunLog::FileWritten(u"C:\\nowhere.dll");
    EXPECT_EQ(GetFileAttributesW(win::WStr(missing)), INVALID_FILE_ATTRIBUTES);
    RemoveDirectoryW(win::WStr(folder + u"missing"));
}

TEST_F(RunLogTest, ARelativeNameIsTakenFromTheCurrentFolderWhenNamed) {
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(win::WStr(folder));
    MarrowindRunLog::Open(u"run.log");
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(rtl::ToUtf8(MarrowindRunLog::FileName()), rtl::ToUtf8(file));
    MarrowindRunLog::AddBlock(u"x");
    EXPECT_EQ(ReadAll(file), "\xEF\xBB\xBF" "x\r\n");
}

TEST_F(RunLogTest, NoLogNamedWritesNothing) {
    MarrowindRunLog::Add(u"nothing");
    EXPECT_FALSE(MarrowindRunLog::Active());
    EXPECT_EQ(MarrowindRunLog::WriteFailure(), u"");
}

} // namespace
