// Locale-aware comparisons of wide text. The Windows start-up installs the
// user locale's comparisons; the host build compares code units, folding the
// Latin letters for the case-insensitive form.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "WideString.h"

namespace rtl {

using WideCompareFn = int (*)(WideStringView a, WideStringView b);
// Sort keys: byte strings whose order (std::string's comparison) is the order
// of WideCompareText or WideCompareStr, so that a large sort makes one key per
// text instead of comparing every pair; false when no key can be made.
using WideSortKeyFn = bool (*)(WideStringView s, bool ignoreCase, std::string& key);
// Both comparisons null: the host's own, with their keys. Comparisons given
// without keys have none (the keys must order exactly as the comparisons do).
void SetWideComparers(WideCompareFn caseSensitive, WideCompareFn caseInsensitive, WideSortKeyFn sortKeys = nullptr);

// Negative, zero or positive.
int WideCompareStr(WideStringView a, WideStringView b);
int WideCompareText(WideStringView a, WideStringView b);
inline bool WideSameText(WideStringView a, WideStringView b) { return WideCompareText(a, b) == 0; }
// The key of S for WideCompareText (IgnoreCase) or WideCompareStr; false when
// the installed comparisons have none (the caller then compares the texts).
bool WideSortKey(WideStringView s, bool ignoreCase, std::string& key);
// The first eight bytes of a sort key as a number, high byte first and
// zero-padded: a smaller prefix means a smaller key, equal prefixes leave the
// rest of the keys to compare.
inline uint64_t SortKeyPrefix(std::string_view key) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix;
}

// A text's sort key kept with the others in one buffer (MakeSortKeys): its
// first eight bytes as a number, where the whole key stands in the buffer,
// and the text's place among those given.
struct SortKeyEntry {
    uint64_t prefix;
    uint32_t offset, length;
    uint32_t index;
};

// The keys of Texts: one entry each, in order, with the keys in Arena. False
// when the comparisons give no keys, or the texts or their keys are too many
// for the entries' numbers. Every key is the comparison's own: an order
// learnt from some texts (single characters, pairs) cannot be proven for
// all of them, since a language may join any number of letters.
bool MakeSortKeys(std::span<const WideStringView> texts, bool ignoreCase, std::vector<SortKeyEntry>& entries, std::string& arena);

// -1, 0 or 1 as A's key compares with B's, both in Arena: the prefixes
// decide wherever they differ. The keys of a sort's texts often share long
// beginnings (paths of one form, names of one unit): past the prefixes they
// are compared eight bytes at a time, in line.
inline int CompareSortKeys(const SortKeyEntry& a, const SortKeyEntry& b, const char* arena) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    const unsigned char* x = reinterpret_cast<const unsigned char*>(arena + a.offset);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(arena + b.offset);
    const size_t n = a.length < b.length ? a.length : b.length;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t u, v;
        std::memcpy(&u, x + i, 8);
        std::memcpy(&v, y + i, 8);
        if (u != v) break;
    }
    for (; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

// A character of a plain identifier path such as "Form1.Grid[0].Caption":
// an ASCII letter or digit, ".", "_", "[" or "]".
constexpr bool IsPlainPathChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'[' ||
           c == u']';
}

// Narrow identifiers equal when ASCII letters are compared without case.
bool SameTextAscii(std::string_view a, std::string_view b);

// Ordinal comparisons independent of locale.
int CompareOrdinal(WideStringView a, WideStringView b);
int CompareOrdinalIgnoreCase(WideStringView a, WideStringView b);

} // namespace rtl
