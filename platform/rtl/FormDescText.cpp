// The text form description (.dfm): lexer, parser and the canonical writer.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "FormDesc.h"
#include "StrUtils.h"

namespace rtl {
namespace {

constexpr size_t kMaxShortString = 255;
constexpr size_t kMaxClassName = 239;   // see the binary form's flags prefix
constexpr size_t kStringLineLength = 64;
constexpr size_t kBinaryLineBytes = 32;

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }


bool IsComponentKeyword(std::string_view s) {
    return SameTextAscii(s, "object") || SameTextAscii(s, "inherited") || SameTextAscii(s, "inline");
}

// Identifiers that read back as something else.
bool IsReservedValue(std::string_view s) {
    return SameTextAscii(s, "True") || SameTextAscii(s, "False") || SameTextAscii(s, "nil") || SameTextAscii(s, "Null");
}

// A plain identifier, or with dots a dotted name such as Font.Name.
bool IsIdentifier(std::string_view s, bool dotted) {
    if (s.empty()) return false;
    bool atStart = true;
    for (char c : s) {
        if (c == '.' && dotted && !atStart) {
            atStart = true;
        } else if (atStart ? IsIdentStart(c) : IsIdentChar(c)) {
            atStart = false;
        } else {
            return false;
        }
    }
    return !atStart;
}

// --- lexer ------------------------------------------------------------------

enum class Tok { End, Ident, Integer, Number, String, Symbol };

struct Token {
    Tok kind = Tok::End;
    std::string text;    // Ident, Integer, Number (without its suffix), Symbol
    char suffix = 0;     // Number: 0, 's', 'c' or 'd'
    WideString str;      // String
    int line = 1;
    int column = 1;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        Next();
    }

    const Token& Peek() const { return tok_; }

    // After a "{" the lexer stops: the parser reads the hex digits with HexBlock.
    Token Take() {
        Token t = std::move(tok_);
        tok_ = Token{};
        if (!(t.kind == Tok::Symbol && t.text == "{")) Next();
        return t;
    }

    [[noreturn]] void Fail(const std::string& reason, const Token& at) const { throw EParserError(reason, at.line, at.column); }
    [[noreturn]] void FailHere(const std::string& reason) const { throw EParserError(reason, line_, Column()); }

    // The hex digits of a binary value, after its "{", up to and including "}".
    std::vector<uint8_t> HexBlock() {
        std::vector<uint8_t> bytes;
        int pending = -1;
        for (;;) {
            SkipSpace();
            if (pos_ >= s_.size()) FailHere("the binary value has no closing \"}\"");
            char c = s_[pos_];
            if (c == '}') {
                if (pending >= 0) FailHere("the binary value has an odd number of hex digits");
                ++pos_;
                break;
            }
            int d = HexDigit(c);
            if (d < 0) FailHere(std::string("\"") + Printable(c) + "\" is not a hex digit");
            ++pos_;
            if (pending < 0) {
                pending = d;
            } else {
                bytes.push_back(static_cast<uint8_t>(pending * 16 + d));
                pending = -1;
            }
        }
        Next();
        return bytes;
    }

private:
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }
    static std::string Printable(char c) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127) return std::string(1, c);
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%u", u);
        return buf;
    }

    int Column() const { return static_cast<int>(pos_ - lineStart_) + 1; }

    void NewLine() {
        ++line_;
        lineStart_ = pos_;
    }

    void SkipSpace() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\r') {
                ++pos_;
                if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
                NewLine();
            } else if (c == '\n') {
                ++pos_;
                NewLine();
            } else if (c == ' ' || c == '\t') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    void Next() {
        SkipSpace();
        tok_ = Token{};
        tok_.line = line_;
        tok_.column = Column();
        if (pos_ >= s_.size()) return;
        char c = s_[pos_];
        if (IsIdentStart(c)) {
            size_t start = pos_;
            for (;;) {
                while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
                if (pos_ < s_.size() && s_[pos_] == '.') {
                    ++pos_;
                    if (pos_ >= s_.size() || !IsIdentStart(s_[pos_])) FailHere("an identifier must follow \".\"");
                    continue;
                }
                break;
            }
            tok_.kind = Tok::Ident;
            tok_.text = std::string(s_.substr(start, pos_ - start));
        } else if (IsDigit(c) || (c == '-' && pos_ + 1 < s_.size() && IsDigit(s_[pos_ + 1]))) {
            LexNumber();
        } else if (c == '\'' || c == '#') {
            LexString();
        } else if (std::string_view("=:[](){}<>,+").find(c) != std::string_view::npos) {
            tok_.kind = Tok::Symbol;
            tok_.text = std::string(1, c);
            ++pos_;
        } else {
            FailHere("unexpected character \"" + Printable(c) + "\"");
        }
    }

    void LexNumber() {
        size_t start = pos_;
        bool integer = true;
        if (s_[pos_] == '-') ++pos_;
        while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integer = false;
            ++pos_;
            if (pos_ >= s_.size() || !IsDigit(s_[pos_])) FailHere("digits must follow the decimal point");
            while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integer = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (pos_ >= s_.size() || !IsDigit(s_[pos_])) FailHere("digits must follow the exponent mark");
            while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
        }
        tok_.text = std::string(s_.substr(start, pos_ - start));
        if (pos_ < s_.size()) {
            char c = s_[pos_];
            char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            if (lower == 's' || lower == 'c' || lower == 'd') {
                tok_.suffix = lower;
                ++pos_;
                integer = false;
            }
        }
        if (pos_ < s_.size() && (IsIdentChar(s_[pos_]) || s_[pos_] == '.'))
            FailHere("\"" + std::string(s_.substr(start, pos_ - start + 1)) + "\" is not a valid number");
        tok_.kind = integer ? Tok::Integer : Tok::Number;
    }

    // Quoted runs and #nnn codes, side by side: one string.
    void LexString() {
        tok_.kind = Tok::String;
        while (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) {
            if (s_[pos_] == '#') {
                ++pos_;
                if (pos_ >= s_.size() || !IsDigit(s_[pos_])) FailHere("a decimal character code must follow \"#\"");
                uint32_t code = 0;
                while (pos_ < s_.size() && IsDigit(s_[pos_])) {
                    code = code * 10 + static_cast<uint32_t>(s_[pos_] - '0');
                    if (code > 0xFFFF) FailHere("the character code is larger than 65535");
                    ++pos_;
                }
                tok_.str.push_back(static_cast<char16_t>(code));
                continue;
            }
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size() || s_[pos_] == '\r' || s_[pos_] == '\n') FailHere("the string has no closing quote");
                unsigned char c = static_cast<unsigned char>(s_[pos_]);
                if (c == '\'') {
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                        tok_.str.push_back(u'\'');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                if (c < 0x20) FailHere("a control character inside quotes; write it as #" + std::to_string(c));
                if (c < 0x80) {
                    tok_.str.push_back(c);
                    ++pos_;
                } else {
                    LexUtf8();
                }
            }
        }
    }

    void LexUtf8() {
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        uint32_t cp = len == 4 ? c & 0x07u : len == 3 ? c & 0x0Fu : c & 0x1Fu;
        bool ok = len != 0 && s_.size() - pos_ >= len;
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s_[pos_ + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
             !(cp >= 0xD800 && cp < 0xE000);
        if (!ok) FailHere("the string is not valid UTF-8");
        if (cp >= 0x10000) {
            cp -= 0x10000;
            tok_.str.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            tok_.str.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            tok_.str.push_back(static_cast<char16_t>(cp));
        }
        pos_ += len;
    }

    std::string_view s_;
    size_t pos_ = 0;
    size_t lineStart_ = 0;
    int line_ = 1;
    Token tok_;
};

// --- parser -----------------------------------------------------------------

std::string Describe(const Token& t) {
    switch (t.kind) {
    case Tok::End: return "the end of the text";
    case Tok::String: return "a string";
    case Tok::Integer:
    case Tok::Number: return "the number " + t.text + (t.suffix ? std::string(1, t.suffix) : "");
    default: return "\"" + t.text + "\"";
    }
}

class Parser {
public:
    explicit Parser(std::string_view text) : lx_(text) {}

    FormComponent Root() {
        FormComponent root = Component(1);
        if (lx_.Peek().kind != Tok::End) lx_.Fail("text follows the end of the root component", lx_.Peek());
        return root;
    }

private:
    bool PeekSymbol(char c) const { return lx_.Peek().kind == Tok::Symbol && lx_.Peek().text[0] == c; }
    bool PeekWord(std::string_view w) const { return lx_.Peek().kind == Tok::Ident && SameTextAscii(lx_.Peek().text, w); }

    void Expect(char c, const std::string& context) {
        if (!PeekSymbol(c))
            lx_.Fail("expected \"" + std::string(1, c) + "\" " + context + ", found " + Describe(lx_.Peek()), lx_.Peek());
        lx_.Take();
    }

    std::string Name(const char* what, size_t maxLength, bool dotted) {
        const Token& t = lx_.Peek();
        if (t.kind != Tok::Ident) lx_.Fail(std::string("expected ") + what + ", found " + Describe(t), t);
        if (!dotted && t.text.find('.') != std::string::npos)
            lx_.Fail(std::string("the ") + what + " \"" + t.text + "\" must not contain \".\"", t);
        if (t.text.size() > maxLength)
            lx_.Fail(std::string("the ") + what + " is longer than " + std::to_string(maxLength) + " characters", t);
        return lx_.Take().text;
    }

    int64_t IntegerToken(const Token& t, int64_t min, int64_t max) {
        int64_t v = 0;
        auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
        if (ec != std::errc() || end != t.text.data() + t.text.size() || v < min || v > max)
            lx_.Fail("the integer " + t.text + " is out of range", t);
        return v;
    }

    // "[n]" after a class name or "item".
    int32_t Index(const char* what) {
        lx_.Take();
        const Token& t = lx_.Peek();
        if (t.kind != Tok::Integer) lx_.Fail(std::string("expected the ") + what + ", found " + Describe(t), t);
        int32_t v = static_cast<int32_t>(IntegerToken(lx_.Take(), INT32_MIN, INT32_MAX));
        Expect(']', std::string("after the ") + what);
        return v;
    }

    void CheckDepth(int depth, const Token& at) {
        if (depth > kFormMaxDepth) lx_.Fail("nesting deeper than " + std::to_string(kFormMaxDepth) + " levels", at);
    }

    FormComponent Component(int depth) {
        const Token kw = lx_.Peek();
        if (kw.kind != Tok::Ident || !IsComponentKeyword(kw.text))
            lx_.Fail("expected \"object\", \"inherited\" or \"inline\", found " + Describe(kw), kw);
        CheckDepth(depth, kw);
        FormComponent c;
        c.Inherited = SameTextAscii(kw.text, "inherited");
        c.Inline = SameTextAscii(kw.text, "inline");
        lx_.Take();
        std::string first = Name("component name or class name", kMaxShortString, false);
        if (PeekSymbol(':')) {
            lx_.Take();
            c.Name = std::move(first);
            c.ClassName = Name("class name", kMaxClassName, false);
        } else {
            if (first.size() > kMaxClassName)
                lx_.Fail("the class name is longer than " + std::to_string(kMaxClassName) + " characters", kw);
            c.ClassName = std::move(first);
        }
        if (PeekSymbol('[')) c.Position = Index("child position");
        bool childSeen = false;
        for (;;) {
            const Token& t = lx_.Peek();
            if (t.kind != Tok::Ident)
                lx_.Fail("expected a property, a child component or \"end\", found " + Describe(t), t);
            if (SameTextAscii(t.text, "end")) {
                lx_.Take();
                break;
            }
            if (IsComponentKeyword(t.text)) {
                c.Children.push_back(Component(depth + 1));
                childSeen = true;
                continue;
            }
            if (childSeen)
                lx_.Fail("the property \"" + t.text + "\" follows a child component; properties come first", t);
            c.Properties.push_back(Property(depth));
        }
        return c;
    }

    FormProperty Property(int depth) {
        FormProperty p;
        p.Name = Name("property name", kMaxShortString, true);
        Expect('=', "after the property name \"" + p.Name + "\"");
        p.Value = Value(depth);
        return p;
    }

    FormValue Value(int depth) {
        Token t = lx_.Take();
        switch (t.kind) {
        case Tok::Integer: return FormValue::Integer(IntegerToken(t, INT64_MIN, INT64_MAX));
        case Tok::Number: return Number(t);
        case Tok::String: {
            WideString s = std::move(t.str);
            while (PeekSymbol('+')) {
                lx_.Take();
                Token next = lx_.Take();
                if (next.kind != Tok::String) lx_.Fail("expected a string after \"+\", found " + Describe(next), next);
                s += next.str;
            }
            return FormValue::String(std::move(s));
        }
        case Tok::Ident:
            if (SameTextAscii(t.text, "True")) return FormValue::Boolean(true);
            if (SameTextAscii(t.text, "False")) return FormValue::Boolean(false);
            if (SameTextAscii(t.text, "nil")) return FormValue::Nil();
            if (SameTextAscii(t.text, "Null")) return FormValue::Null();
            if (t.text.size() > kMaxShortString)
                lx_.Fail("the identifier is longer than " + std::to_string(kMaxShortString) + " characters", t);
            return FormValue::Identifier(std::move(t.text));
        case Tok::Symbol:
            switch (t.text[0]) {
            case '[': return Set();
            case '(': return List(depth, t);
            case '{': return FormValue::BinaryOf(lx_.HexBlock());
            case '<': return Collection(depth, t);
            default: break;
            }
            break;
        default: break;
        }
        lx_.Fail("expected a value, found " + Describe(t), t);
    }

    FormValue Number(const Token& t) {
        try {
            switch (t.suffix) {
            case 's': return FormValue::FromSingle(ParseSingle(t.text));
            case 'd': return FormValue::DateOf(ParseDouble(t.text));
            case 'c':
                if (t.text.find_first_of(".eE") != std::string::npos)
                    lx_.Fail("a currency value is a whole number of 1/10000 units, such as 15000c for 1.5", t);
                return FormValue::CurrencyUnits(IntegerToken(t, INT64_MIN, INT64_MAX));
            default: return FormValue::FromExtended(ParseExtended(t.text));
            }
        } catch (const EConvertError& e) {
            lx_.Fail(ToUtf8(e.Message()), t);
        }
    }

    FormValue Set() {
        FormValue v = FormValue::SetOf({});
        if (PeekSymbol(']')) {
            lx_.Take();
            return v;
        }
        for (;;) {
            v.Set.push_back(Name("set element", kMaxShortString, false));
            if (PeekSymbol(']')) break;
            Expect(',', "between set elements");
        }
        lx_.Take();
        return v;
    }

    FormValue List(int depth, const Token& open) {
        CheckDepth(depth + 1, open);
        FormValue v = FormValue::ListOf({});
        while (!PeekSymbol(')')) {
            if (lx_.Peek().kind == Tok::End) lx_.Fail("the list has no closing \")\"", open);
            const Token at = lx_.Peek();
            v.List.push_back(Value(depth + 1));
            if (v.List.back().Kind == FormValueKind::Null) lx_.Fail("Null cannot be an item of a list", at);
        }
        lx_.Take();
        return v;
    }

    FormValue Collection(int depth, const Token& open) {
        CheckDepth(depth + 1, open);
        FormValue v = FormValue::CollectionOf({});
        while (!PeekSymbol('>')) {
            if (!PeekWord("item")) lx_.Fail("expected \"item\" or \">\" in the collection, found " + Describe(lx_.Peek()), lx_.Peek());
            lx_.Take();
            FormCollectionItem item;
            if (PeekSymbol('[')) item.Order = Index("item order");
            while (!PeekWord("end")) {
                if (lx_.Peek().kind != Tok::Ident)
                    lx_.Fail("expected a property or \"end\" in the collection item, found " + Describe(lx_.Peek()),
                             lx_.Peek());
                item.Properties.push_back(Property(depth + 1));
            }
            lx_.Take();
            v.Items.push_back(std::move(item));
        }
        lx_.Take();
        return v;
    }

    Lexer lx_;
};

// --- writer -----------------------------------------------------------------

class TextWriter {
public:
    std::string Write(const FormComponent& root) {
        Component(root, 0);
        return std::move(out_);
    }

private:
    [[noreturn]] static void Fail(const std::string& what) { throw EFormatError(W(what)); }

    static std::string Shown(std::string_view s) {
        std::string out;
        for (unsigned char c : s.substr(0, 64)) out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
        return out;
    }

    void Indent(int level) { out_.append(static_cast<size_t>(level) * 2, ' '); }
    void NewLine(int level) {
        out_ += "\r\n";
        Indent(level);
    }

    void CheckName(std::string_view s, const char* what, size_t maxLength, bool dotted) {
        if (!IsIdentifier(s, dotted) || s.size() > maxLength)
            Fail(std::string("the ") + what + " \"" + Shown(s) + "\" cannot be written as text");
    }

    void Component(const FormComponent& c, int level) {
        if (level + 1 > kFormMaxDepth)
            Fail("the form nests deeper than " + std::to_string(kFormMaxDepth) + " levels");
        if (c.Inherited && c.Inline)
            Fail("component \"" + Shown(c.Name) + "\" is both inherited and inline, which the text form cannot hold");
        if (!c.Name.empty()) CheckName(c.Name, "component name", kMaxShortString, false);
        CheckName(c.ClassName, "class name", kMaxClassName, false);
        Indent(level);
        out_ += c.Inherited ? "inherited " : c.Inline ? "inline " : "object ";
        if (!c.Name.empty()) out_ += c.Name + ": ";
        out_ += c.ClassName;
        if (c.Position) out_ += " [" + std::to_string(*c.Position) + "]";
        out_ += "\r\n";
        for (const auto& p : c.Properties) Property(p, level + 1, level + 1);
        for (const auto& child : c.Children) Component(child, level + 1);
        Indent(level);
        out_ += "end\r\n";
    }

    void Property(const FormProperty& p, int level, int depth) {
        CheckName(p.Name, "property name", kMaxShortString, true);
        if (IsComponentKeyword(p.Name) || SameTextAscii(p.Name, "end"))
            Fail("the property name \"" + p.Name + "\" cannot be written as text");
        Indent(level);
        out_ += p.Name + " = ";
        Value(p.Value, level + 1, depth, p.Name);
        out_ += "\r\n";
    }

    // level: the indentation of the value's continuation lines.
    void Value(const FormValue& v, int level, int depth, const std::string& prop) {
        switch (v.Kind) {
        case FormValueKind::Null: out_ += "Null"; break;
        case FormValueKind::Nil: out_ += "nil"; break;
        case FormValueKind::Boolean: out_ += v.Bool ? "True" : "False"; break;
        case FormValueKind::Integer: out_ += std::to_string(v.Int); break;
        case FormValueKind::Currency: out_ += std::to_string(v.Int) + "c"; break;
        case FormValueKind::Extended: out_ += Float([&] { return FormatExtended(v.Ext); }, prop); break;
        case FormValueKind::Single: {
            float f;
            std::memcpy(&f, &v.SingleBits, 4);
            out_ += Float([&] { return FormatSingle(f); }, prop) + "s";
            break;
        }
        case FormValueKind::Date: {
            double d;
            std::memcpy(&d, &v.DateBits, 8);
            out_ += Float([&] { return FormatDouble(d); }, prop) + "d";
            break;
        }
        case FormValueKind::String: String(v.Str, level); break;
        case FormValueKind::Ident:
            if (!IsIdentifier(v.Ident, true) || IsReservedValue(v.Ident) || v.Ident.size() > kMaxShortString)
                Fail("the identifier \"" + Shown(v.Ident) + "\" of property \"" + prop + "\" cannot be written as text");
            out_ += v.Ident;
            break;
        case FormValueKind::Set:
            out_ += "[";
            for (size_t i = 0; i < v.Set.size(); ++i) {
                CheckName(v.Set[i], "set element", kMaxShortString, false);
                if (i) out_ += ", ";
                out_ += v.Set[i];
            }
            out_ += "]";
            break;
        case FormValueKind::Binary: {
            static const char kHex[] = "0123456789ABCDEF";
            out_ += "{";
            for (size_t i = 0; i < v.Bytes.size(); ++i) {
                if (i % kBinaryLineBytes == 0) NewLine(level);
                out_ += kHex[v.Bytes[i] >> 4];
                out_ += kHex[v.Bytes[i] & 15];
            }
            out_ += "}";
            break;
        }
        case FormValueKind::List:
            if (depth + 1 > kFormMaxDepth)
                Fail("the form nests deeper than " + std::to_string(kFormMaxDepth) + " levels");
            out_ += "(";
            for (const auto& item : v.List) {
                if (item.Kind == FormValueKind::Null)
                    Fail("the list value of property \"" + prop + "\" holds Null, which the form cannot hold");
                NewLine(level);
                Value(item, level + 1, depth + 1, prop);
            }
            out_ += ")";
            break;
        case FormValueKind::Collection:
            if (depth + 1 > kFormMaxDepth)
                Fail("the form nests deeper than " + std::to_string(kFormMaxDepth) + " levels");
            out_ += "<";
            for (const auto& item : v.Items) {
                NewLine(level);
                out_ += "item";
                if (item.Order) out_ += " [" + std::to_string(*item.Order) + "]";
                out_ += "\r\n";
                for (const auto& p : item.Properties) Property(p, level + 1, depth + 1);
                Indent(level);
                out_ += "end";
            }
            out_ += ">";
            break;
        }
    }

    template <typename F>
    std::string Float(F format, const std::string& prop) {
        try {
            return format();
        } catch (const EFormatError& e) {
            Fail("the value of property \"" + prop + "\" cannot be written as text: " + ToUtf8(e.Message()));
        }
    }

    // Runs of quoted characters 32..127 (not the quote) and #nnn codes; more
    // than 64 characters start on a new line and break after every 64.
    void String(WideStringView w, int level) {
        if (w.empty()) {
            out_ += "''";
            return;
        }
        if (w.size() > kStringLineLength) NewLine(level);
        size_t i = 0, lineStart = 0;
        while (i < w.size()) {
            bool lineFull = false;
            auto plain = [](char16_t c) { return c >= u' ' && c != u'\'' && c <= 127; };
            if (plain(w[i])) {
                out_ += '\'';
                do {
                    out_ += static_cast<char>(w[i]);
                    ++i;
                } while (i < w.size() && plain(w[i]) && i - lineStart < kStringLineLength);
                lineFull = i - lineStart >= kStringLineLength;
                out_ += '\'';
            } else {
                out_ += '#' + std::to_string(static_cast<unsigned>(w[i]));
                ++i;
                lineFull = i - lineStart >= kStringLineLength;
            }
            if (lineFull && i < w.size()) {
                out_ += " +";
                NewLine(level);
                lineStart = i;
            }
        }
    }

    std::string out_;
};

} // namespace

FormComponent ParseFormText(std::string_view text) { return Parser(text).Root(); }

std::string WriteFormText(const FormComponent& root) { return TextWriter().Write(root); }

} // namespace rtl
