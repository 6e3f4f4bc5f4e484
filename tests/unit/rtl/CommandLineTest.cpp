// Splitting a command line by the system's rules, and quoting for it. The
// Windows tests hold the same cases against CommandLineToArgvW itself.
#include <gtest/gtest.h>

#include <random>

#include "rtl/CommandLine.h"

using namespace rtl;

namespace {

using Args = std::vector<WideString>;

TEST(CommandLine, SplitsAsTheSystemDoes) {
    const struct {
        const char16_t* line;
        Args expected;
    } cases[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"\"C:\\Program Files\\M.exe\" /quiet /log:\"C:\\My Logs\\a.log\"",
         {u"C:\\Program Files\\M.exe", u"/quiet", u"/log:C:\\My Logs\\a.log"}},   // a quoted part inside an argument
        {u"prog \t \"a b\"\t c ", {u"prog", u"a b", u"c"}},                   // blanks: spaces and tabs
        {u"prog a\\\\b \\\\", {u"prog", u"a\\\\b", u"\\\\"}},                  // backslashes without a quote are literal
        {u"prog a\\\\\"b c\"", {u"prog", u"a\\b c"}},                         // 2n backslashes: n, and the quote acts
        {u"prog a\\\"b a\\\\\\\"b", {u"prog", u"a\"b", u"a\\\"b"}},             // 2n+1: n and a literal quote
        {u"prog \"a\"\"b\" c", {u"prog", u"a\"b c"}},                          // "" inside quotes: a quote, and the part closes
        {u"prog \"\"\"\" x", {u"prog", u"\" x"}},                              // four quotes: a quote, then inside
        {u"prog \"\"\" x", {u"prog", u"\"", u"x"}},                            // three: a quote, outside
        {u"prog \"\" \"\"", {u"prog", u"", u""}},                              // empty arguments
        {u"prog \"a b", {u"prog", u"a b"}},                                    // an open quote runs to the end
        {u"\"pr\\\"og\"x y", {u"pr\\", u"ogx y"}},                             // program name: to the next quote, no escapes
        {u"pr\\\"og a", {u"pr\\\"og", u"a"}},                                  // unquoted program name: to the first blank
        {u"  prog a", {u"", u"prog", u"a"}},                                   // a blank first: the program name is empty
        {u"prog   ", {u"prog"}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.line));
        EXPECT_EQ(SplitCommandLine(c.line), c.expected);
    }
}

TEST(CommandLine, AQuotedArgumentComesBackAsItWas) {
    std::mt19937 random(24);
    const char16_t alphabet[] = u"a \t\"\\/:";
    for (int round = 0; round < 2000; ++round) {
        Args args{u"prog"};
        WideString line = u"prog";
        for (int n = static_cast<int>(random() % 4); n > 0; --n) {
            WideString arg;
            for (int k = static_cast<int>(random() % 8); k > 0; --k) arg += alphabet[random() % 7];
            args.push_back(arg);
            line += u" " + QuoteCommandLineArg(arg);
        }
        ASSERT_EQ(SplitCommandLine(line), args) << ToUtf8(line);
    }
}

} // namespace
