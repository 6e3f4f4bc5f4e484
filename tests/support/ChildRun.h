// Runs some of a test program's tests again in a child process that Wine
// starts differently: a copy of the program in a folder of its own with
// settings for that copy only under HKCU\Software\Wine\AppDefaults\<copy>.exe
// (Version = win98 makes Wine report Windows 98; DllOverrides makes it prefer
// DLLs beside the copy over its own). The global keys would change every
// program that starts in the shared prefix meanwhile. A Windows 98 child runs
// under the 9x emulation (Win9xEmulation.h) from before its first test.
//
// Wine deviation: a child started from a Wine process sees variables set here
// in its environment, but Wine has already taken its DLL overrides and its
// locales from the environment Wine itself was started with. Those are set
// on the test's ctest entry instead.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Win9xEmulation.h"
#include "rtl/WideString.h"

namespace test_support {

using rtl::WideString;

// True in every child that Run started.
bool IsChild();
// True in a child that Run started as Windows 98 (under the 9x emulation).
bool IsWin98Child();

std::optional<WideString> GetEnv(const WideString& name);
void SetEnv(const WideString& name, const std::optional<WideString>& value);

// The folder of the running program (no trailing backslash): the copy's own
// folder in a child.
WideString ProgramFolder();

struct Options {
    // Variables to set (a value) or remove (none) in the child's environment.
    std::vector<std::pair<WideString, std::optional<WideString>>> Env;
    // Wine reports Windows 98 to the child, which runs under the 9x emulation.
    bool Win98 = false;
    // Another version for Wine to report ("win95" with Win98 for the 9x
    // emulation, "nt40").
    WideString Version;
    // Modules (such as u"mapi32") that the child loads from its own folder
    // first, although Wine has them built in.
    std::vector<WideString> NativeFirst;
    // Modules that the child cannot load at all (neither ours nor Wine's).
    std::vector<WideString> Disabled;
    // Files copied into the child's folder: source path, name there.
    std::vector<std::pair<WideString, WideString>> FilesBeside;
};

// Runs the tests that Filter selects in a child and gives its exit code
// (0 when they all passed; their output goes to this program's output).
DWORD Run(const WideString& filter, const Options& options);

// A test that runs only in a Windows 98 child: skipped elsewhere; there the
// platform's answers are read afresh and must say Windows 9x.
class Win98ChildTest : public ::testing::Test {
protected:
    void SetUp() override;
};

} // namespace test_support
