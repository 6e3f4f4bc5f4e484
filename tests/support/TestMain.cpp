// The Windows test programs' start: a Windows 98 child goes under the 9x
// emulation before its first test, and names the calls it refused when a
// test failed.
#include <gtest/gtest.h>

#include <cstdio>

#include "ChildRun.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const bool win98 = test_support::IsWin98Child();
    if (win98) test_support::EmulateWin9x();
    int result = RUN_ALL_TESTS();
    if (win98 && result != 0) {
        std::fprintf(stderr, "Calls refused as Windows 98 refuses them:");
        for (const std::string& name : test_support::RefusedCalls()) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
    }
    return result;
}
