// The command line split by our own rules, held against the system's
// CommandLineToArgvW: the 9x family has no such call and uses ours instead,
// so ours must answer what the system would.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <random>

#include "ChildRun.h"
#include "rtl/CommandLine.h"
#include "win/CommandLine.h"

namespace {

using rtl::WideString;
using Args = std::vector<WideString>;

Args SystemSplit(const WideString& line) {
    test_support::HostCalls host;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(win::WStr(line), &count);
    Args args;
    for (int i = 0; argv && i < count; ++i) args.push_back(win::FromW(argv[i]));
    LocalFree(argv);
    return args;
}

TEST(CommandLine, OurSplitAnswersAsCommandLineToArgvW) {
    if (win::IsWin9x()) GTEST_SKIP();
    std::vector<WideString> lines = {
        u"Marrowind.exe /quiet /log C:\\Logs\\run.log",
        u"\"C:\\Program Files\\Marrowind.exe\" /q \"/log:C:\\My Logs\\a b.log\"",
        u"prog /log:\"C:\\My Logs\\\\\" /q",              // a folder's closing backslash before the quote
        u"prog a\\\\\\\"b \"c\\\\\" d\\e",
        u"prog \"a\"\"b\" \"\"\"\" \"\"\" \"\" x",
        u"\"pr\\\"og\"x y", u"pr\\\"og a", u"  prog a", u"prog\t\ta\t", u"prog \"unterminated",
    };
    // Random lines over the characters that matter, the program name
    // quoted or not, blanks first or not.
    std::mt19937 random(87);
    const char16_t alphabet[] = u"ab \t\"\\";
    for (int round = 0; round < 3000; ++round) {
        WideString line;
        for (int k = static_cast<int>(random() % 16); k > 0; --k) line += alphabet[random() % 6];
        if (!line.empty()) lines.push_back(line);
    }
    for (const WideString& line : lines) ASSERT_EQ(rtl::SplitCommandLine(line), SystemSplit(line)) << rtl::ToUtf8(line);
}

TEST(CommandLine, TheProgramsSplitIsTheSystems) {
    if (win::IsWin9x()) GTEST_SKIP();
    for (const WideString line : {u"prog", u"prog /q \"/log:a b\"", u"\"a b\\prog.exe\" \"x\"\"y\" \\\\\""})
        EXPECT_EQ(win::SplitCommandLineAuto(line), SystemSplit(line)) << rtl::ToUtf8(line);
}

// Windows 98: the arguments come from the narrow command line and our split,
// without a wide or NT-only call.
TEST(CommandLine, OnWindows98TheArgumentsAreReadWithoutTheWideCalls) {
    if (!win::IsWin9x()) GTEST_SKIP() << "runs in the Windows 98 child";
    Args args = win::CommandLineArguments();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], u"--gtest_filter=CommandLine.OnWindows98*");
    std::string refused;
    for (const std::string& name : test_support::RefusedCalls()) refused += " " + name;
    EXPECT_EQ(refused, "");
}

TEST(CommandLine, Windows98Child) {
    if (test_support::IsChild()) GTEST_SKIP();
    test_support::Options options;
    options.Win98 = true;
    EXPECT_EQ(test_support::Run(u"CommandLine.OnWindows98*", options), 0u) << "the child failed";
}

} // namespace
