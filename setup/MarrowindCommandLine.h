// Unit MarrowindCommandLine: the switches of an unattended run. With none the
// program runs as it always has; /quiet runs it without any window or
// message, /log appends a record of the run to a file, for deployment tools
// that judge a run by its exit code and its log.
#pragma once
#include <vector>

#include "rtl/WideString.h"

namespace MarrowindCommandLine {

using rtl::WideString;

struct TOptions {
    bool Quiet = false;     // /quiet, /q
    bool Help = false;      // /?, /help
    WideString LogFile;     // /log FILE, /log:FILE; empty when none
    WideString Error;       // what is wrong with the command line; empty when nothing
};

// Reads the arguments after the program name. Switches start with "/" or "-"
// and are matched without regard to case. An unknown switch, an argument
// that is no switch, a /log without a file name and a second /log are
// errors; the first one is kept in Error, and the rest is still read, so
// that /quiet and the log hold wherever they stand.
TOptions ParseArguments(const std::vector<WideString>& args);

// The text that /? shows: the switches and the exit codes.
extern const char16_t SUsage[];

// ERROR_INVALID_PARAMETER: the exit code for a wrong command line.
constexpr int kExitBadCommandLine = 87;

} // namespace MarrowindCommandLine
