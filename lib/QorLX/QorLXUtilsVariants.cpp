// Unit QorLXUtils: variant comparison and the small portable utilities.
#include "QorLXUtilsVariants.h"

#include <chrono>
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace QorLXUtils {

using db::loCaseInsensitive;
using db::loPartialKey;
using db::TLocateOptions;
using rtl::Variant;
using rtl::WideString;
using rtl::WideStringView;

namespace {

constexpr const char* kUnit = "lib\\QorLX\\QorLXUtils";

// The wide text of a value, without a copy when it already is wide text.
struct TextOf {
    explicit TextOf(const Variant& v) {
        if (v.VarType() == rtl::varOleStr) {
            view = v.WideText();
        } else {
            owned = v.AsWideString();
            view = owned;
        }
    }
    WideString owned;
    WideStringView view;
};

// The generator state; constant-initialised, seeded on first use.
uint64_t g_randomState = 0;
bool g_randomSeeded = false;

} // namespace

int CompareTextWithOptions(WideStringView s1, WideStringView s2, TLocateOptions options) {
    if (options.Contains(loPartialKey) && s2.size() < s1.size()) s1 = s1.substr(0, s2.size());
    return options.Contains(loCaseInsensitive) ? rtl::WideCompareText(s1, s2) : rtl::WideCompareStr(s1, s2);
}

bool VarIsNullOrEmpty(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

bool VariantValuesEqual(const Variant& v1, const Variant& v2, TLocateOptions options) {
    QOR_ASSERT(!v1.IsArray() && !v2.IsArray(), u"InternalError: Array type variants found.", kUnit);
    try {
        if (!options.Empty()) {
            TextOf a(v1), b(v2);
            return CompareTextWithOptions(a.view, b.view, options) == 0;
        }
        if (v1.IsEmpty()) return v2.IsEmpty();
        if (v1.IsNull()) return v2.IsNull();
        if (VarIsNullOrEmpty(v2)) return false;
        if (v1.VarType() == rtl::varDecimal || v2.VarType() == rtl::varDecimal) {
            Variant a = v1.VarType() == rtl::varDecimal ? Variant(v1.AsDouble()) : v1;
            Variant b = v2.VarType() == rtl::varDecimal ? Variant(v2.AsDouble()) : v2;
            return rtl::VarSameValue(a, b);
        }
        return rtl::VarSameValue(v1, v2);
    } catch (const rtl::Exception&) {
        return false;
    }
}

bool VariantsEqual(const Variant& v1, const Variant& v2, TLocateOptions options) {
    if (v1.DimCount() != v2.DimCount()) return false;
    if (!v1.IsArray()) return VariantValuesEqual(v1, v2, options);
    int low = v1.LowBound(1), high = v1.HighBound(1);
    if (low != v2.LowBound(1) || high != v2.HighBound(1)) return false;
    for (int i = low; i <= high; ++i)
        if (!VariantsEqual(v1[i], v2[i], TLocateOptions())) return false;
    return true;
}

int CompareVariant(const Variant& v1, const Variant& v2, TLocateOptions options) {
    QOR_ASSERT(!v1.IsArray() && !v2.IsArray(), u"InternalError: Array type variants found.", kUnit);
    if (!options.Empty() && v1.IsText() && v2.IsText()) {
        TextOf a(v1), b(v2);
        return CompareTextWithOptions(a.view, b.view, options);
    }
    switch (rtl::VarCompareValue(v1, v2)) {
        case rtl::TVariantRelationship::vrLessThan: return -1;
        case rtl::TVariantRelationship::vrGreaterThan: return 1;
        case rtl::TVariantRelationship::vrEqual: return 0;
        default: break;
    }
    bool missing1 = VarIsNullOrEmpty(v1), missing2 = VarIsNullOrEmpty(v2);
    if (missing1 && !missing2) return -1;
    if (!missing1 && missing2) return 1;
    return 0;
}

int CompareVariants(const Variant& v1, const Variant& v2, TLocateOptions options) {
    QOR_ASSERT(v1.DimCount() == v2.DimCount(), u"CompareVariants: Must have same dim count.", kUnit);
    if (!v1.IsArray()) return CompareVariant(v1, v2, options);
    int low = v1.LowBound(1), high = v1.HighBound(1);
    QOR_ASSERT(low == v2.LowBound(1), u"CompareVariants: Must have same lower bound.", kUnit);
    QOR_ASSERT(high == v2.HighBound(1), u"CompareVariants: Must have same upper bound.", kUnit);
    for (int i = low; i <= high; ++i) {
        int result = CompareVariants(v1[i], v2[i], options);
        if (result != 0) return result;
    }
    return 0;
}

void CheckCondition(bool condition, WideStringView message) {
    if (!condition) throw rtl::Exception(WideString(message));
}

void CheckAssigned(const void* obj, WideStringView name) {
    if (!obj) throw rtl::EQorInternalError(u"Internal Error: %s not assigned.", {name});
}

int32_t RandomInt() {
    if (!g_randomSeeded) {
        g_randomState = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        g_randomSeeded = true;
    }
    // SplitMix64: a full-period generator whose high half is a well-mixed 32-bit number.
    uint64_t z = (g_randomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int32_t>(static_cast<uint32_t>(z >> 32));
}

void AppendWithSeparator(WideString& s, WideStringView item, WideStringView separator) {
    if (!s.empty()) s += separator;
    s += item;
}

} // namespace QorLXUtils
