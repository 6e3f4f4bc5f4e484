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

// The directives of S with the argument each one takes, as Format assigns
// them. A directive is valid here exactly when Format accepts it: a width or
// precision of 1,000,000 or more is refused as Format refuses it. An index
// is limited further (Format would need that many arguments).
std::vector<Directive> Directives(WideStringView s) {
    std::vector<Directive> out;
    int next = 0;
    size_t i = 0;
    constexpr int kMaxIndex = 0x7FFF;
    constexpr int kMaxWidth = 999999;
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
        // Digits, or a "*" where a width or precision may take an argument.
        auto number = [&](bool allowStar) {
            if (allowStar && i < s.size() && s[i] == u'*') {
                d.HasStar = true;
                d.StarIndexes.push_back(next++);
                ++i;
                return 0;
            }
            int value = 0;
            while (i < s.size() && IsDigit(s[i])) {
                value = value * 10 + (s[i] - u'0');
                if (value > kMaxWidth) InvalidSpecifier(s, d.Start, i + 1);
                ++i;
            }
            return value;
        };
        size_t digits = i;
        int value = number(false);
        if (i > digits && i < s.size() && s[i] == u':') {
            if (value > kMaxIndex) InvalidSpecifier(s, d.Start, i + 1);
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

// One argument taken by a directive: its value, or a "*" width or precision.
struct Use {
    int Index = 0;
    ArgKind Kind = ArgKind::None;
    bool Star = false;
    WideString Text;   // the directive as written
};

std::vector<Use> Uses(WideStringView s) {
    std::vector<Use> uses;
    for (const Directive& d : Directives(s)) {
        WideString text(s.substr(d.Start, d.End - d.Start));
        for (int star : d.StarIndexes) uses.push_back({star, ArgKind::Integer, true, text});
        uses.push_back({d.Index, d.Kind, false, std::move(text)});
    }
    return uses;
}

// Argument kinds by position, with the directive that first used each, and
// whether any directive takes the position as a "*".
struct Position {
    ArgKind Kind = ArgKind::None;
    bool Star = false;
    WideString Text;
};

std::vector<Position> Positions(const std::vector<Use>& uses) {
    std::vector<Position> positions;
    for (const Use& u : uses) {
        if (static_cast<size_t>(u.Index) >= positions.size()) positions.resize(static_cast<size_t>(u.Index) + 1);
        Position& p = positions[static_cast<size_t>(u.Index)];
        if (p.Kind == ArgKind::None) {
            p.Kind = u.Kind;
            p.Text = u.Text;
        }
        p.Star = p.Star || u.Star;
    }
    return positions;
}

[[noreturn]] void TypesDiffer(size_t index, const WideString& a, const WideString& b) {
    throw EQorGeneralError(u"Argument types for index %d do not match. (%s <> %s)", {static_cast<int>(index), a, b});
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
    const std::vector<Use> ua = Uses(a), ub = Uses(b);
    const std::vector<Position> pa = Positions(ua), pb = Positions(ub);
    if (pa.size() != pb.size()) throw EQorGeneralError(u"Number of format specifiers do not match.");
    for (size_t i = 0; i < pa.size(); ++i)
        if (pa[i].Kind != pb[i].Kind) TypesDiffer(i, pa[i].Text, pb[i].Text);
    // Format takes every use of an argument as the kind of its directive, so
    // every use must agree, not only the first. A "*" of B may only take an
    // argument that A also takes as a width: any other integer may be one
    // that Format refuses as a width.
    for (const std::vector<Use>* uses : {&ua, &ub})
        for (const Use& u : *uses) {
            const Position& p = pa[static_cast<size_t>(u.Index)];
            if (u.Kind != p.Kind || (u.Star && !p.Star)) TypesDiffer(static_cast<size_t>(u.Index), p.Text, u.Text);
        }
}

} // namespace rtl
