// Checks and rewrites of Format strings for translated texts: the canonical
// form with explicit argument indexes, and whether two format strings take
// the same arguments. Directives are those of Format.h.
#pragma once
#include "WideString.h"

namespace rtl {

// S with an explicit index ("n:") after the "%" of every directive that has
// none, each taking the index Format would give it (the one after the
// previous directive's). A text with exactly one directive and no explicit
// index, or whose directives all have indexes, comes back unchanged; so does
// a text with a "*" width or precision, which takes an argument of its own
// that an inserted index would shift. "%%" is no directive. An invalid
// directive raises EQorGeneralError "Invalid Format Specifier: %s".
WideString CanonicalizeFormat(WideStringView s);

// Returns quietly when A and B use the same number of argument positions
// (highest index + 1) with the same kind of argument at each: integer (d u x,
// and a "*"), floating point (e f g m n), pointer (p) or string (s). Every
// use of a position counts, not only the first; a "*" of B may only take a
// position that A also takes as a "*"; and every directive must be one that
// Format accepts (a width or precision below 1,000,000). So a B that passes
// formats without an error for any arguments that A formats with.
// Otherwise raises EQorGeneralError "Number of format specifiers do not
// match.", "Argument types for index %d do not match. (%s <> %s)" with the
// two directives as written, or "Invalid Format Specifier: %s".
void CheckFormatMatch(WideStringView a, WideStringView b);

} // namespace rtl
