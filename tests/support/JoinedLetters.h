// A comparison of texts for tests: "sch" is one letter, after "s" and before
// "t", and case is ignored. Every single character and every pair sorts as on
// its own, so only the comparison's own keys put such texts in order.
#pragma once
#include <string>

#include "rtl/StrUtils.h"

namespace test_support {

// The rank of the letter at I, which moves I past it.
inline int SchRank(rtl::WideStringView s, size_t& i) {
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (up(s[i]) == u'S' && i + 2 < s.size() && up(s[i + 1]) == u'C' && up(s[i + 2]) == u'H') {
        i += 3;
        return 2 * u'S' + 1;
    }
    return 2 * up(s[i++]);
}

inline bool SchKey(rtl::WideStringView s, bool, std::string& key) {
    key.clear();
    for (size_t i = 0; i < s.size();) {
        const int rank = SchRank(s, i);
        key += {static_cast<char>(rank >> 8), static_cast<char>(rank & 0xFF)};
    }
    key += '\x01';
    return true;
}

inline int SchCompare(rtl::WideStringView a, rtl::WideStringView b) {
    std::string ka, kb;
    SchKey(a, true, ka);
    SchKey(b, true, kb);
    return ka < kb ? -1 : (ka == kb ? 0 : 1);
}

} // namespace test_support
