// Default (host) comparisons and the hook the Windows layer fills.
#include "StrUtils.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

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

// --- sort keys of plain identifiers ---------------------------------------------

// IsPlainPathChar as a table, for the many characters of a sort.
constexpr auto kPlainChars = [] {
    std::array<bool, 128> plain{};
    for (char16_t c = 0; c < 128; ++c) plain[c] = IsPlainPathChar(c);
    return plain;
}();
bool IsPlainChar(char16_t c) { return c < 128 && kPlainChars[c]; }

// How the case-insensitive comparison orders plain identifiers, when it does
// so one character at a time: the key of such a text is then the characters'
// own parts, all of one width, one after the other, followed by a tail that
// all texts share and that sorts before any character (so that a text sorts
// before the texts it begins). Learnt from the keys of every character and
// of every pair of characters, which shows any letters that the language
// joins (such as "ch" in Czech). A character's rank orders its part among
// the others; equal parts (a letter and its capital) share one.
} // namespace
struct PlainOrder {
    bool characterWise = false;   // false: the comparison is not like that
    uint8_t rank[128] = {};       // zero: not a plain character
    std::string part[128];
    std::string tail;
};

namespace {

bool LearnPlainKeys(PlainOrder& plain) {
    std::vector<char16_t> chars;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        if (IsPlainChar(c)) chars.push_back(c);
    std::string key;
    for (char16_t c : chars) {
        if (!WideSortKey(WideStringView(&c, 1), true, key)) return false;
        plain.part[c] = key;
    }
    // The tail: the longest end that every character's key shares.
    std::string tail = plain.part[chars[0]];
    for (char16_t c : chars) {
        const std::string& k = plain.part[c];
        size_t n = 0;
        while (n < tail.size() && n < k.size() && tail[tail.size() - 1 - n] == k[k.size() - 1 - n]) ++n;
        tail.erase(0, tail.size() - n);
    }
    const size_t width = plain.part[chars[0]].size() - tail.size();
    for (char16_t c : chars) {
        std::string& part = plain.part[c];
        part.resize(part.size() - tail.size());
        if (part.size() != width || width == 0) return false;
        if (!tail.empty() && static_cast<unsigned char>(tail[0]) >= static_cast<unsigned char>(part[0])) return false;
    }
    std::u16string pair(2, u' ');
    for (char16_t x : chars)
        for (char16_t y : chars) {
            pair[0] = x;
            pair[1] = y;
            if (!WideSortKey(pair, true, key)) return false;
            if (key.size() != 2 * width + tail.size() || key.compare(0, width, plain.part[x]) != 0 ||
                key.compare(width, width, plain.part[y]) != 0 || key.compare(2 * width, tail.size(), tail) != 0)
                return false;
        }
    std::sort(chars.begin(), chars.end(), [&](char16_t a, char16_t b) { return plain.part[a] < plain.part[b]; });
    unsigned rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || plain.part[chars[i]] != plain.part[chars[i - 1]]) ++rank;
        plain.rank[chars[i]] = static_cast<uint8_t>(rank);
    }
    plain.tail = std::move(tail);
    return true;
}

// What has been learnt about the installed comparison, once learning paid:
// it asks for some four thousand keys, so it waits until the sorts of plain
// identifiers have asked for as many themselves. Installing comparisons
// forgets it. Two threads may learn at once; both learn the same, and the
// first to finish is kept.
constexpr size_t kLearnAfterTexts = 4096;
std::atomic<const PlainOrder*> g_plainKeys{nullptr};
std::atomic<size_t> g_plainTexts{0};

const PlainOrder* PlainKeysAfter(size_t texts) {
    if (const PlainOrder* known = g_plainKeys.load(std::memory_order_acquire)) return known;
    if (g_plainTexts.fetch_add(texts, std::memory_order_relaxed) + texts < kLearnAfterTexts) return nullptr;
    auto learnt = std::make_unique<PlainOrder>();
    learnt->characterWise = LearnPlainKeys(*learnt);
    const PlainOrder* expected = nullptr;
    if (g_plainKeys.compare_exchange_strong(expected, learnt.get(), std::memory_order_acq_rel)) return learnt.release();
    return expected;
}

void ForgetPlainKeys() {
    delete g_plainKeys.exchange(nullptr, std::memory_order_acq_rel);
    g_plainTexts.store(0, std::memory_order_relaxed);
}

// The prefix of a plain text's key: its characters' parts while they are
// short of eight bytes, then the tail, zero-padded as SortKeyPrefix pads a
// short key.
uint64_t PlainPrefix(const PlainOrder& plain, WideStringView text) {
    uint64_t prefix = 0;
    size_t filled = 0;
    auto append = [&](const std::string& bytes) {
        for (size_t k = 0; k < bytes.size() && filled < 8; ++k, ++filled) prefix = prefix << 8 | static_cast<unsigned char>(bytes[k]);
    };
    for (size_t i = 0; i < text.size() && filled < 8; ++i) append(plain.part[text[i]]);
    if (filled < 8) append(plain.tail);
    if (filled > 0 && filled < 8) prefix <<= 8 * (8 - filled);
    return prefix;
}

// Keys of plain identifiers without a key per text: each text's key is its
// characters' ranks, one byte each, which order as the comparison's keys do;
// the prefix is that of the comparison's own key.
void MakePlainKeys(const PlainOrder& plain, std::span<const WideStringView> texts, size_t characters,
                   std::vector<SortKeyEntry>& entries, std::string& arena) {
    arena.assign(characters, '\0');
    entries.resize(texts.size());
    size_t at = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t start = at;
        for (char16_t c : texts[i]) arena[at++] = static_cast<char>(plain.rank[c]);
        entries[i] = {PlainPrefix(plain, texts[i]), static_cast<uint32_t>(start), static_cast<uint32_t>(at - start), static_cast<uint32_t>(i)};
    }
}

} // namespace

bool MakeSortKeys(std::span<const WideStringView> texts, bool ignoreCase, std::vector<SortKeyEntry>& entries, std::string& arena) {
    if (texts.size() > UINT32_MAX) return false;
    size_t characters = 0;
    bool plain = ignoreCase;
    for (WideStringView t : texts) {
        characters += t.size();
        plain = plain && IsPlainText(t);
    }
    if (plain && characters <= UINT32_MAX) {
        const PlainOrder* keys = PlainKeysAfter(texts.size());
        if (keys && keys->characterWise) {
            MakePlainKeys(*keys, texts, characters, entries, arena);
            return true;
        }
    }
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

const PlainOrder* KnownPlainOrder() {
    const PlainOrder* known = g_plainKeys.load(std::memory_order_acquire);
    return known && known->characterWise ? known : nullptr;
}

bool IsPlainText(WideStringView s) {
    for (char16_t c : s)
        if (!IsPlainChar(c)) return false;
    return true;
}

uint64_t PlainKeyPrefix(const PlainOrder& order, WideStringView plainText) { return PlainPrefix(order, plainText); }

int ComparePlainTexts(const PlainOrder& order, WideStringView a, WideStringView b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = order.rank[a[i]], y = order.rank[b[i]];
        if (x != y) return x < y ? -1 : 1;
    }
    // The shorter text first: the tail sorts before any character.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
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
    ForgetPlainKeys();
}
bool WideSortKey(WideStringView s, bool ignoreCase, std::string& key) { return g_sortKey(s, ignoreCase, key); }

int WideCompareStr(WideStringView a, WideStringView b) { return g_caseSensitive(a, b); }
int WideCompareText(WideStringView a, WideStringView b) { return g_caseInsensitive(a, b); }

} // namespace rtl
