// Unit QorLXUtils, portable part: the comparison of variant values that the
// in-memory datasets sort and locate with, checks that raise, a random number
// and text joining.
#pragma once
#include <cstdint>
#include "db/DBTypes.h"
#include "rtl/Variant.h"
#include "rtl/WideString.h"

namespace QorLXUtils {

// Options: loCaseInsensitive compares with the locale's case-insensitive wide
// comparison; loPartialKey compares only the first length-of-S2 characters of
// S1 when S2 is shorter. Negative, zero or positive.
int CompareTextWithOptions(rtl::WideStringView s1, rtl::WideStringView s2, db::TLocateOptions options);

bool VarIsNullOrEmpty(const rtl::Variant& v);

// Equality of two non-array values; with options both are compared as wide
// text. Never raises for a conversion problem (that gives false); an array
// fails the assertion "InternalError: Array type variants found.".
bool VariantValuesEqual(const rtl::Variant& v1, const rtl::Variant& v2, db::TLocateOptions options);
// As VariantValuesEqual, and for arrays: same dimension count and bounds of
// dimension 1, elements compared exactly whatever the options say.
bool VariantsEqual(const rtl::Variant& v1, const rtl::Variant& v2, db::TLocateOptions options);

// -1, 0 or 1 for two non-array values (with options and two texts, the raw
// sign value of CompareTextWithOptions). Null and Empty come before every
// other value and equal each other; other values that cannot be compared
// count as equal. Conversion errors of the comparison propagate.
int CompareVariant(const rtl::Variant& v1, const rtl::Variant& v2, db::TLocateOptions options);
// As CompareVariant, and for arrays of the same shape element by element
// (dimension 1) with the same options; the first non-zero result decides.
int CompareVariants(const rtl::Variant& v1, const rtl::Variant& v2, db::TLocateOptions options);

// Raises a general error (rtl::Exception) with Message when Condition is false.
void CheckCondition(bool condition, rtl::WideStringView message);
// Raises EQorInternalError "Internal Error: %s not assigned." when Obj is null.
void CheckAssigned(const void* obj, rtl::WideStringView name);

// A pseudo-random signed 32-bit number; the generator is seeded from the
// clock on its first use.
int32_t RandomInt();

// Appends Separator (when S is not empty) and then Item to S.
void AppendWithSeparator(rtl::WideString& s, rtl::WideStringView item, rtl::WideStringView separator);

} // namespace QorLXUtils
