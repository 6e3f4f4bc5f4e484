// Format strings of translated texts: canonical indexes and argument checks.
#include "FormatCheck.h"

#include <vector>

#include "SysUtils.h"

namespace rtl {
namespace {

enum class ArgKind { None, Integer, Float, Pointer, String };

struct Directive {
    size_t Start = 0;        // the "%"
    size_t End = 0;          // one past the type letter
    bool HasIndex = false;
    bool HasStar = false;
    int Index = 0;           // the argument of the value
    std::vector<int> StarIndexes;   // arguments taken by "*"
    ArgKind Kind = ArgKind::None;
};

ArgKind KindOf(char16_t type) {
    switch (type | 0x20) {
    case u'd': case u'u': case u'x': return ArgKind::Integer;
    case u'e': case u'f': case u'g': case u'm': case u'n': return ArgKind::Float;
    case u'p': return ArgKind::Pointer;
    case u's': return ArgKind::String;
    default: return ArgKind::None;
    }
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

[[noreturn]] void InvalidSpecifier(WideStringView s, size_t start, size_t end) {
    throw EQorGeneralError(u"Invalid Format Specifier: %s", {WideString(s.substr(start, end - start))});
}

// The directives of S with the argument each one takes, as Format assigns them.
std::vector<Directive> Directives(WideStringView s) {
    std::vector<Directive> out;
    int next = 0;
    size_t i = 0;
    constexpr int kMaxIndex = 0x7FFF;
    while (i < s.size()) {
        if (s[i] != u'%') {
            ++i;
            continue;
        }
        Directive d;
        d.Start = i++;
        if (i < s.size() && s[i] == u'%') {
            ++i;
            continue;
        }
        auto number = [&](bool allowStar) {
            if (allowStar && i < s.size() && s[i] == u'*') {
                d.HasStar = true;
                d.StarIndexes.push_back(next++);
                ++i;
                return;
            }
            while (i < s.size() && IsDigit(s[i])) ++i;
        };
        size_t digits = i;
        int value = 0;
        while (i < s.size() && IsDigit(s[i])) {
            value = value * 10 + (s[i] - u'0');
            if (value > kMaxIndex) InvalidSpecifier(s, d.Start, i + 1);
            ++i;
        }
        if (i > digits && i < s.size() && s[i] == u':') {
            d.HasIndex = true;
            next = value;
            ++i;
        } else {
            i = digits;
        }
        if (i < s.size() && s[i] == u'-') ++i;
        number(true);
        if (i < s.size() && s[i] == u'.') {
            ++i;
            number(true);
        }
        if (i >= s.size()) InvalidSpecifier(s, d.Start, s.size());
        d.Kind = KindOf(s[i]);
        if (d.Kind == ArgKind::None) InvalidSpecifier(s, d.Start, i + 1);
        d.End = ++i;
        d.Index = next++;
        out.push_back(std::move(d));
    }
    return out;
}

// Argument kinds by position, with the directive that first used each.
struct Position {
    ArgKind Kind = ArgKind::None;
    WideString Text;
};

std::vector<Position> Positions(WideStringView s) {
    std::vector<Position> positions;
    auto use = [&](int index, ArgKind kind, WideString text) {
        if (static_cast<size_t>(index) >= positions.size()) positions.resize(static_cast<size_t>(index) + 1);
        if (positions[static_cast<size_t>(index)].Kind == ArgKind::None) positions[static_cast<size_t>(index)] = {kind, std::move(text)};
    };
    for (const Directive& d : Directives(s)) {
        WideString text(s.substr(d.Start, d.End - d.Start));
        for (int star : d.StarIndexes) use(star, ArgKind::Integer, text);
        use(d.Index, d.Kind, text);
    }
    return positions;
}

} // namespace

WideString CanonicalizeFormat(WideStringView s) {
    std::vector<Directive> directives = Directives(s);
    bool anyImplicit = false, anyStar = false;
    for (const Directive& d : directives) {
        anyImplicit = anyImplicit || !d.HasIndex;
        anyStar = anyStar || d.HasStar;
    }
    if (!anyImplicit || anyStar || (directives.size() == 1)) return WideString(s);
    WideString out;
    size_t copied = 0;
    for (const Directive& d : directives) {
        if (d.HasIndex) continue;
        out.append(s.substr(copied, d.Start + 1 - copied));
        out += IntToStr(d.Index) + u":";
        copied = d.Start + 1;
    }
    out.append(s.substr(copied));
    return out;
}

void CheckFormatMatch(WideStringView a, WideStringView b) {
    std::vector<Position> pa = Positions(a), pb = Positions(b);
    if (pa.size() != pb.size()) throw EQorGeneralError(u"Number of format specifiers do not match.");
    for (size_t i = 0; i < pa.size(); ++i)
        if (pa[i].Kind != pb[i].Kind)
            throw EQorGeneralError(u"Argument types for index %d do not match. (%s <> %s)",
                                   {static_cast<int>(i), pa[i].Text, pb[i].Text});
}

} // namespace rtl
