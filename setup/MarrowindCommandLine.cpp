// The switches of an unattended run (see MarrowindCommandLine.h).
#include "MarrowindCommandLine.h"

namespace MarrowindCommandLine {

// Shown in a message box, whose font is proportional and which wraps long
// lines: one switch or exit code a line, no columns.
const char16_t SUsage[] =
    u"Installs SQL-DMO on this computer when it is missing or older than required.\r\n"
    u"\r\n"
    u"Marrowind.exe [/quiet] [/log FILE]\r\n"
    u"\r\n"
    u"/quiet or /q: no window and no message; the exit code tells the outcome.\r\n"
    u"/log FILE or /log:FILE: append a record of the run to FILE.\r\n"
    u"/? or /help: show this text.\r\n"
    u"\r\n"
    u"Exit codes:\r\n"
    u"0 installed or already current\r\n"
    u"1 a file could not be written\r\n"
    u"2 registering failed\r\n"
    u"3 the window was closed before the run began\r\n"
    u"87 a wrong command line\r\n"
    u"217 an error while the program started";

namespace {

bool IsSwitch(const WideString& arg) { return arg.size() > 1 && (arg[0] == u'/' || arg[0] == u'-'); }

// The switch's name in lower case, without its "/" or "-".
WideString SwitchName(const WideString& arg) { return rtl::LowerCaseAscii(WideString(arg.substr(1))); }

bool IsLogWithName(const WideString& name) { return name.size() >= 4 && name.compare(0, 4, u"log:") == 0; }

bool IsKnownSwitch(const WideString& arg) {
    if (!IsSwitch(arg)) return false;
    WideString name = SwitchName(arg);
    return name == u"q" || name == u"quiet" || name == u"?" || name == u"help" || name == u"log" || IsLogWithName(name);
}

} // namespace

TOptions ParseArguments(const std::vector<WideString>& args) {
    TOptions options;
    bool logNamed = false;
    auto fail = [&options](const WideString& error) {
        if (options.Error.empty()) options.Error = error;
    };
    auto takeLog = [&](const WideString& file, const WideString& arg) {
        if (file.empty()) {
            fail(u"The switch " + arg + u" needs a file name.");
        } else if (logNamed) {
            fail(u"The log file is named more than once.");
        } else {
            options.LogFile = file;
            logNamed = true;
        }
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const WideString& arg = args[i];
        if (!IsSwitch(arg)) {
            fail(u"Unexpected argument: " + arg);
            continue;
        }
        WideString name = SwitchName(arg);
        if (name == u"q" || name == u"quiet") {
            options.Quiet = true;
        } else if (name == u"?" || name == u"help") {
            options.Help = true;
        } else if (name == u"log") {
            // The next argument is the file, unless it is another switch of ours.
            if (i + 1 < args.size() && !IsKnownSwitch(args[i + 1]))
                takeLog(args[++i], arg);
            else
                takeLog(WideString(), arg);
        } else if (IsLogWithName(name)) {
            takeLog(arg.substr(5), arg.substr(0, 5));
        } else {
            fail(u"Unknown switch: " + arg);
        }
    }
    return options;
}

} // namespace MarrowindCommandLine
