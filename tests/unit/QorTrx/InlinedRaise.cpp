// The caller of the raise in InlinedRaise.h.
#include "InlinedRaise.h"
__attribute__((noinline)) void RaiseThroughInlinedHeader() { RaiseInlinedFromHeader(); }
