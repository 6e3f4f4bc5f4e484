// Puts a program under the 9x emulation before its own start runs, when the
// end-to-end test that started it asks for it (MARROWIND_TEST_WIN98), and
// arms the seam that fails the delete after a move when asked
// (MARROWIND_TEST_WIN98_FAIL_DELETE_AFTER_MOVE).
#include <windows.h>

#include "Win9xEmulation.h"

namespace {
const bool kEmulating = [] {
    if (GetEnvironmentVariableA("MARROWIND_TEST_WIN98", nullptr, 0) == 0) return false;
    test_support::EmulateWin9x();
    if (GetEnvironmentVariableA("MARROWIND_TEST_WIN98_FAIL_DELETE_AFTER_MOVE", nullptr, 0) != 0)
        test_support::FailNextDeleteOfAMovedFile();
    return true;
}();
} // namespace
