// Puts a program under the 9x emulation before its own start runs, when the
// end-to-end test that started it asks for it (MARROWIND_TEST_WIN98).
#include <windows.h>

#include "Win9xEmulation.h"

namespace {
const bool kEmulating = [] {
    if (GetEnvironmentVariableA("MARROWIND_TEST_WIN98", nullptr, 0) == 0) return false;
    test_support::EmulateWin9x();
    return true;
}();
} // namespace
