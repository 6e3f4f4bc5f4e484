// Default (host) comparisons and the hook the Windows layer fills.
#include "StrUtils.h"


namespace rtl {
namespace {
char16_t FoldLatin(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}
WideCompareFn g_caseSensitive = &CompareOrdinal;
WideCompareFn g_caseInsensitive = &CompareOrdinalIgnoreCase;

// The code units, folded as CompareOrdinalIgnoreCase folds them, high byte
// first: byte order is then code-unit order, a prefix first.
bool OrdinalSortKey(WideStringView s, bool ignoreCase, std::string& key) {
    key.resize(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = ignoreCase ? FoldLatin(s[i]) : s[i];
        key[2 * i] = static_cast<char>(c >> 8);
        key[2 * i + 1] = static_cast<char>(c & 0xFF);
    }
    return true;
}
bool NoSortKey(WideStringView, bool, std::string&) { return false; }
WideSortKeyFn g_sortKey = &OrdinalSortKey;

} // namespace

bool MakeSortKeys(std::span<const WideStringView> texts, bool ignoreCase, std::vector<SortKeyEntry>& entries, std::string& arena) {
    if (texts.size() > UINT32_MAX) return false;
    size_t characters = 0;
    for (WideStringView t : texts) characters += t.size();
    entries.resize(texts.size());
    arena.clear();
    arena.reserve(characters * 3 + texts.size() * 8);   // about what the keys take; grown if not
    std::string key;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!WideSortKey(texts[i], ignoreCase, key) || arena.size() + key.size() > UINT32_MAX) return false;
        entries[i] = {SortKeyPrefix(key), static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(key.size()), static_cast<uint32_t>(i)};
        arena += key;
    }
    return true;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

int CompareOrdinal(WideStringView a, WideStringView b) { return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1); }

int CompareOrdinalIgnoreCase(WideStringView a, WideStringView b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = FoldLatin(a[i]), y = FoldLatin(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void SetWideComparers(WideCompareFn caseSensitive, WideCompareFn caseInsensitive, WideSortKeyFn sortKeys) {
    g_caseSensitive = caseSensitive ? caseSensitive : &CompareOrdinal;
    g_caseInsensitive = caseInsensitive ? caseInsensitive : &CompareOrdinalIgnoreCase;
    if (!caseSensitive && !caseInsensitive) g_sortKey = &OrdinalSortKey;
    else g_sortKey = sortKeys ? sortKeys : &NoSortKey;
}
bool WideSortKey(WideStringView s, bool ignoreCase, std::string& key) { return g_sortKey(s, ignoreCase, key); }

int WideCompareStr(WideStringView a, WideStringView b) { return g_caseSensitive(a, b); }
int WideCompareText(WideStringView a, WideStringView b) { return g_caseInsensitive(a, b); }

} // namespace rtl
