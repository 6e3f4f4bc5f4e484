// A raise that the compiler inlines into its caller from a header of its
// own, so that a frame's line lies in another file than its function's.
// The caller stands near the top of its own file (InlinedRaise.cpp) and the
// raise below that line number here: an offset taken across the two files
// would show.
#pragma once
#include "rtl/SysUtils.h"

void RaiseThroughInlinedHeader();

constexpr int kInlinedRaiseLine = __LINE__ + 2;
__attribute__((always_inline)) inline void RaiseInlinedFromHeader() {
    throw rtl::Exception(u"raised in a header");
}
