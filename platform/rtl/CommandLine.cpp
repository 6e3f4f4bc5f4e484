// The system's rules for splitting a command line (see CommandLine.h).
#include "CommandLine.h"

namespace rtl {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

} // namespace

std::vector<WideString> SplitCommandLine(WideStringView line) {
    std::vector<WideString> args;
    if (line.empty()) return args;
    size_t i = 0;
    WideString program;
    if (line[0] == u'"') {
        // Quoted program name: up to the next quote, whatever follows it.
        for (i = 1; i < line.size() && line[i] != u'"'; ++i) program += line[i];
        if (i < line.size()) ++i;
    } else {
        for (; i < line.size() && !IsBlank(line[i]); ++i) program += line[i];
    }
    args.push_back(std::move(program));

    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return args;
    WideString arg;
    bool quoted = false;
    while (i < line.size()) {
        const char16_t c = line[i];
        if (IsBlank(c) && !quoted) {
            args.push_back(std::move(arg));
            arg.clear();
            while (i < line.size() && IsBlank(line[i])) ++i;
            if (i == line.size()) return args;
            continue;
        }
        if (c == u'\\') {
            size_t run = 0;
            while (i < line.size() && line[i] == u'\\') ++run, ++i;
            if (i < line.size() && line[i] == u'"') {
                arg.append(run / 2, u'\\');
                if (run % 2) {
                    arg += u'"';
                    ++i;
                }
                // An even run leaves the quote to act below.
            } else {
                arg.append(run, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            // The quote that acts, then every quote right after it: counted
            // from the state before (0 outside, 1 inside), each third one is
            // literal and resets the count; a count of 2 at the end closes.
            int count = quoted ? 2 : 1;
            for (++i; i < line.size() && line[i] == u'"'; ++i) {
                if (++count == 3) {
                    arg += u'"';
                    count = 0;
                }
            }
            quoted = count == 1;
            continue;
        }
        arg += c;
        ++i;
    }
    args.push_back(std::move(arg));
    return args;
}

WideString QuoteCommandLineArg(WideStringView arg) {
    // A line break is quoted too, so that the argument reads as one in any log.
    if (!arg.empty() && arg.find_first_of(u" \t\r\n\"") == WideStringView::npos) return WideString(arg);
    WideString out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    return out + u"\"";
}

} // namespace rtl
